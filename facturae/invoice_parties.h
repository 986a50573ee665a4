// The three party blocks of an invoice: the administering firm as third
// party, the owner as seller and the tenant as buyer. Each block is a tax
// identification followed by a legal entity or an individual with a Spanish
// address; the buyer's also carries an empty ContactDetails. What each block
// says is worked out here once, for every Facturae version.
#ifndef TORVANE_FACTURAE_INVOICE_PARTIES_H_
#define TORVANE_FACTURAE_INVOICE_PARTIES_H_

#include <string>
#include <string_view>

#include "receipts/receipt.h"
#include "session/tax_settings.h"

namespace torvane {

// What one party block writes. The block is a LegalEntity when the tax
// number classifies as "J", otherwise an Individual whose names are split
// from `individual_name`.
struct PartyBlock {
  std::string_view element;     // "ThirdParty", "SellerParty" or "BuyerParty"
  std::string_view tax_number;  // as held, for the person type
  std::string tax_identification_number;
  std::string corporate_name;
  std::string trade_name;  // written only when has_trade_name
  bool has_trade_name = false;
  std::string_view individual_name;  // stored or reading-order name
  std::string address;
  std::string_view post_code_town;
  std::string province;
  bool contact_details = false;  // the buyer's empty ContactDetails
};

PartyBlock FirmPartyBlock(const FirmIdentity& firm);
PartyBlock OwnerPartyBlock(const Receipt& receipt);
PartyBlock TenantPartyBlock(const Receipt& receipt);

}  // namespace torvane

#endif  // TORVANE_FACTURAE_INVOICE_PARTIES_H_
