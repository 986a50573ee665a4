// The three party blocks of an invoice: the administering firm as third
// party, the owner as seller and the tenant as buyer. Each block is a tax
// identification followed by a legal entity or an individual with a Spanish
// address; the buyer's also carries an empty ContactDetails.
#include <string>
#include <string_view>

#include "base/stored_name.h"
#include "facturae/invoice_sections.h"
#include "facturae/tax_names.h"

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

namespace {

// What a party block writes beyond the block's own fields, worked out before
// it is described.
struct PartyTexts {
  explicit PartyTexts(const PartyBlock& party)
      : person_type(PersonTypeCodeOf(party.tax_number)),
        legal_entity(person_type == "J"),
        place(SplitPostCodeAndTown(party.post_code_town)) {
    if (!legal_entity) name = SplitPersonName(party.individual_name);
  }
  std::string_view person_type;
  bool legal_entity;
  PersonName name;  // an individual's
  PostCodeAndTown place;
};

// The party element with its tax identification, names and address. Its
// shape is its element, whether it is a legal entity, whether it has a trade
// name and whether it has contact details.
template <typename Sink>
void DescribeParty(Sink& sink, const PartyBlock& party, const PartyTexts& texts) {
  sink.Start(party.element);
  sink.Start("TaxIdentification");
  sink.Text("PersonTypeCode", texts.person_type);
  sink.Fixed("ResidenceTypeCode", "R");
  sink.Text("TaxIdentificationNumber", party.tax_identification_number);
  sink.End();

  if (texts.legal_entity) {
    sink.Start("LegalEntity");
    sink.Text("CorporateName", party.corporate_name);
    if (party.has_trade_name) sink.Text("TradeName", party.trade_name);
  } else {
    sink.Start("Individual");
    sink.Text("Name", texts.name.given_name);
    sink.Text("FirstSurname", texts.name.first_surname);
    sink.Text("SecondSurname", texts.name.second_surname);
  }

  sink.Start("AddressInSpain");
  sink.Text("Address", party.address);
  sink.Text("PostCode", texts.place.post_code);
  sink.Text("Town", texts.place.town);
  sink.Text("Province", party.province);
  sink.Fixed("CountryCode", "ESP");
  sink.End();
  if (party.contact_details) {
    sink.Start("ContactDetails");
    sink.End();
  }
  sink.End();  // LegalEntity or Individual
  sink.End();  // the party
}

}  // namespace

void WriteParty(XmlWriter& xml, const PartyBlock& party) {
  const PartyTexts texts(party);
  XmlElementSink elements(xml);
  DescribeParty(elements, party, texts);
}

void WriteParty(XmlWriter& xml, const PartyBlock& party, PartyStencils& stencils) {
  const PartyTexts texts(party);
  const size_t shape =
      (texts.legal_entity ? (party.has_trade_name ? 2 : 1) : 0) + (party.contact_details ? 3 : 0);
  WriteThroughStencil(xml, stencils[shape], [&](auto& sink) { DescribeParty(sink, party, texts); });
}

}  // namespace torvane
