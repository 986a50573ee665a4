// The party blocks of an invoice; what they hold is in the header.
#include "facturae/invoice_parties.h"

#include <string>
#include <string_view>

#include "base/stored_name.h"
#include "base/text_lines.h"

namespace torvane {
namespace {

// A tenant whose trimmed tax number is shorter than this gets an identifier
// made from the unit key.
constexpr size_t kShortestTaxNumber = 3;
constexpr std::string_view kSubstituteTaxPrefix = "ES*V";

std::string Trimmed(std::string_view text) { return std::string(TrimTrailingBlanks(text)); }

}  // namespace

PartyBlock FirmPartyBlock(const FirmIdentity& firm) {
  PartyBlock party;
  party.element = "ThirdParty";
  party.tax_number = firm.Field(kFirmTaxNumber);
  party.tax_identification_number = Trimmed(party.tax_number);
  const std::string& registered_name = firm.Field(kFirmRegisteredName);
  const std::string& trade_name = firm.Field(kFirmTradeName);
  if (!IsFilledWith(registered_name, ' ')) {
    party.corporate_name = Trimmed(registered_name);
    party.trade_name = Trimmed(trade_name);
    party.has_trade_name = true;
    party.individual_name = registered_name;
  } else {
    party.corporate_name = Trimmed(trade_name);
    party.individual_name = trade_name;
  }
  party.address = Trimmed(firm.Field(kFirmStreet));
  party.post_code_town = firm.Field(kFirmPostCodeTown);
  party.province = Trimmed(firm.Field(kFirmProvince));
  return party;
}

PartyBlock OwnerPartyBlock(const Receipt& receipt) {
  PartyBlock party;
  party.element = "SellerParty";
  party.tax_number = receipt.owner_tax_number;
  party.tax_identification_number = Trimmed(party.tax_number);
  party.individual_name = receipt.owner_name;
  party.corporate_name = ReadingOrderName(party.individual_name);
  party.address = ReadingOrderName(receipt.owner_street);
  party.post_code_town = receipt.owner_post_code_town;
  party.province = Trimmed(receipt.owner_province);
  return party;
}

PartyBlock TenantPartyBlock(const Receipt& receipt) {
  const InvoiceFigures& figures = receipt.figures;
  PartyBlock party;
  party.element = "BuyerParty";
  party.tax_number = receipt.tenant_tax_number;
  party.tax_identification_number = Trimmed(party.tax_number);
  if (party.tax_identification_number.size() < kShortestTaxNumber) {
    party.tax_identification_number = std::string(kSubstituteTaxPrefix) + receipt.unit_digits;
  }
  party.individual_name = receipt.tenant_name;
  party.corporate_name = ReadingOrderName(party.individual_name);
  party.address = Trimmed(figures.AddressLine);
  party.post_code_town = figures.PostCodeTownLine;
  party.province = Trimmed(figures.ProvinceLine);
  party.contact_details = true;
  return party;
}

}  // namespace torvane
