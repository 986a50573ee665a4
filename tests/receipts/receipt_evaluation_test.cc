// The receipt evaluation as pure functions of records: the selection (due
// test, unit range, series and remittance), the concept slots of a unit and
// the receipt made of records and concepts (taxes, payment reference,
// address lines). The concept lookups, numbering and what reaches the
// output are tested with the walk's unit step
// (tests/driver/unit_invoicing_test.cc).
#include "receipts/receipt_evaluation.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "tests/fake_tables.h"

namespace torvane {
namespace {

using testing::BillEverything;
using testing::EstateRecord;
using testing::OwnerRecord;
using testing::RentOf;
using testing::TwoClasses;
using testing::UnitFields;
using testing::UnitRecord;

RecordView View(const std::string& record) {
  return RecordView(reinterpret_cast<const uint8_t*>(record.data()), record.size());
}

// The receipt of `fields` for owner 7 of estate 12 (or `estate`); nullopt
// when it has nothing to bill.
std::optional<Receipt> Evaluate(const UnitFields& fields, const RunParameters& run,
                                const TaxSettings& taxes = TwoClasses(),
                                const ReceiptConcepts& concepts = {}, int vat_class = 0,
                                const std::string& estate = EstateRecord(12)) {
  const std::string owner = OwnerRecord(7, 41, {{12, 0}}, "ESB12345678");
  const std::string unit = UnitRecord(fields);
  Receipt receipt;
  if (!EvaluateReceipt({View(owner), View(estate), View(unit)}, concepts, vat_class, run, taxes,
                       &receipt)) {
    return std::nullopt;
  }
  return receipt;
}

// Rules 1 to 3 on the unit record, in one run whose series A takes
// remittances 0002 to 0105, series B is not selected and series F takes
// remittance 0003 alone.
TEST(IsReceiptSelectedTest, DueUnitRangeSeriesAndRemittance) {
  struct Case {
    const char* why;
    int16_t period;
    char timing;
    int month;
    std::string from;
    std::string to;
    char series;
    uint8_t high;
    uint8_t low;
    bool selected;
  };
  // Each case changes one rule's inputs; the others pass (a monthly unit,
  // January, every unit, series A remittance 0003).
  const auto due = [](const char* why, int16_t period, char timing, int month, bool selected) {
    return Case{why, period, timing, month, "", PackDigits("99999999"), 'A', 0x80, 0x83, selected};
  };
  const auto range = [](const char* why, const std::string& from, const std::string& to,
                        bool selected) {
    return Case{why, 1, ' ', 1, from, to, 'A', 0x80, 0x83, selected};
  };
  const auto remittance = [](const char* why, char series, uint8_t high, uint8_t low,
                             bool selected) {
    return Case{why, 1, ' ', 1, "", PackDigits("99999999"), series, high, low, selected};
  };
  const Case cases[] = {
      // The due test reads the unit's period and timing and the receipt month.
      due("quarterly mid-period in May", 3, 'M', 5, true),
      due("quarterly mid-period in June", 3, 'M', 6, false),
      due("half-yearly in arrears in December", 6, 'V', 12, true),
      due("yearly in advance in January", 12, ' ', 1, true),
      due("monthly, no receipt month", 1, ' ', 0, true),
      due("half-yearly, no receipt month", 6, ' ', 0, false),
      due("no period", 0, ' ', 1, false),
      // The unit range is inclusive and byte-wise (the unit is 0012/0003).
      range("both bounds equal the key", PackDigits("00120003"), PackDigits("00120003"), true),
      range("one below the lower bound", PackDigits("00120004"), PackDigits("00140002"), false),
      range("one above the upper bound", PackDigits("00110000"), PackDigits("00120002"), false),
      range("empty lower bound", "", PackDigits("00120003"), true),
      range("a prefix is smaller", PackDigits("0012"), PackDigits("0012"), false),
      range("estate bounds", PackDigits("0012"), PackDigits("0013"), true),
      // The series' entry and its remittance range.
      remittance("equal to RemittanceTo", 'A', 0x81, 0x85, true),
      remittance("equal to RemittanceFrom", 'A', 0x80, 0x82, true),
      remittance("one above RemittanceTo", 'A', 0x81, 0x86, false),
      remittance("one below RemittanceFrom", 'A', 0x80, 0x81, false),
      remittance("a blank high byte reads as 00", 'A', 0x20, 0x83, true),
      remittance("a zero high byte reads as 00", 'A', 0x00, 0x83, true),
      remittance("a blank high byte reads as 00, no more", 'A', 0x20, 0x81, false),
      remittance("series B is not selected, though inside the A range", 'B', 0x80, 0x83, false),
      remittance("series F uses the third entry", 'F', 0x80, 0x83, true),
      remittance("outside the F range", 'F', 0x80, 0x84, false),
      remittance("a lower-case series", 'a', 0x80, 0x83, false),
      remittance("a blank series", ' ', 0x80, 0x83, false),
  };
  for (const Case& c : cases) {
    RunParameters run = BillEverything();
    run.ReceiptDate = c.month == 0 ? CalendarDate{} : CalendarDate{2009, c.month, 15};
    run.UnitKeyFrom = c.from;
    run.UnitKeyTo = c.to;
    run.SeriesSelection[0].RemittanceFrom = "A" + PackDigits("0002");
    run.SeriesSelection[0].RemittanceTo = "A" + PackDigits("0105");
    run.SeriesSelection[1].Selected = false;
    run.SeriesSelection[2].RemittanceFrom = "F" + PackDigits("0003");
    run.SeriesSelection[2].RemittanceTo = "F" + PackDigits("0003");
    UnitFields fields = RentOf(1000);
    fields.period_months = c.period;
    fields.timing = c.timing;
    fields.series = c.series;
    fields.remittance_high = c.high;
    fields.remittance_low = c.low;
    const std::string unit = UnitRecord(fields);
    EXPECT_EQ(IsReceiptSelected(View(unit), run), c.selected) << c.why;
  }
}

TEST(IsDueInMonthTest, PeriodTimingAndMonth) {
  struct Case {
    int period;
    char timing;
    int month;
    bool due;
  } const cases[] = {
      {0, ' ', 1, false},
      {0, 'M', 1, false},
      {0, 'V', 12, false},
      {1, ' ', 1, true},
      {1, ' ', 7, true},
      {1, 'M', 5, true},
      {1, 'V', 12, true},
      {2, ' ', 1, true},
      {2, ' ', 2, false},
      {2, 'm', 1, true},
      {2, 'v', 2, false},
      {2, 'V', 2, true},
      {2, 'M', 2, true},
      {2, 'M', 3, false},
      {3, ' ', 1, true},
      {3, ' ', 4, true},
      {3, ' ', 10, true},
      {3, ' ', 2, false},
      {3, 'M', 2, true},
      {3, 'M', 11, true},
      {3, 'M', 1, false},
      {3, 'V', 3, true},
      {3, 'V', 12, true},
      {3, 'V', 1, false},
      {6, 'M', 4, true},
      {6, 'M', 10, true},
      {6, 'M', 1, false},
      {6, 'M', 7, false},
      {6, 'V', 6, true},
      {6, 'V', 12, true},
      {6, ' ', 7, true},
      {12, ' ', 1, true},
      {12, ' ', 7, false},
      {12, 'M', 7, true},
      {12, 'V', 12, true},
      {12, 'V', 6, false},
      // A receipt date without a month: only monthly units are due.
      {1, ' ', 0, true},
      {3, ' ', 0, false},
      {12, 'V', 0, false},
      // A negative period: the remainder keeps the sign of M - 1.
      {-3, ' ', 4, true},
      {-3, ' ', 5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDueInMonth(c.period, c.timing, c.month), c.due)
        << "period " << c.period << " timing '" << c.timing << "' month " << c.month;
  }
}

// An instalment names a concept only with a code and a count above 0; its
// key is the code's last two digits.
TEST(ConceptSlotsOfTest, InstalmentNeedsACodeAndACount) {
  struct Case {
    int16_t code;
    int16_t count;
    std::optional<uint8_t> key;
    int32_t amount;
  } const cases[] = {{7, 0, std::nullopt, 0},  {7, -1, std::nullopt, 0}, {0, 3, std::nullopt, 0},
                     {-7, 3, std::nullopt, 0}, {7, 1, 0x87, 50},         {107, 1, 0x87, 50}};
  for (const Case& c : cases) {
    UnitFields fields = RentOf(1000);
    fields.instalment_code = c.code;
    fields.instalment_count = c.count;
    fields.instalment_amount = 50;
    const std::string unit = UnitRecord(fields);
    const ConceptSlot slot = ConceptSlotsOf(View(unit))[13];
    EXPECT_EQ(slot.key, c.key) << c.code << "/" << c.count;
    EXPECT_EQ(slot.amount, c.amount) << c.code << "/" << c.count;
  }
}

TEST(ConceptSlotsOfTest, KeysAndAmountsOfTheConceptBlock) {
  UnitFields fields;
  fields.fixed = {1000, 0, 0, 0, 0, 0, 0, 0, 0, -5};
  fields.extra = {{{115, 300}, {-4, 999}, {0, 777}}};  // code 115: key byte of 15
  fields.instalment_code = 7;
  fields.instalment_count = 0;  // no instalment left: no key, no amount
  fields.instalment_amount = 50;
  const std::string record = UnitRecord(fields);
  const auto slots =
      ConceptSlotsOf(RecordView(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
  for (int i = 0; i < kFixedConcepts; ++i) EXPECT_EQ(slots[static_cast<size_t>(i)].key, i + 1);
  EXPECT_EQ(slots[0].amount, 1000);
  EXPECT_EQ(slots[9].amount, -5);
  EXPECT_EQ(slots[10].key, 0x8F);
  EXPECT_EQ(slots[10].amount, 300);
  for (size_t i : {11u, 12u, 13u}) {
    EXPECT_FALSE(slots[i].key.has_value()) << i;
    EXPECT_EQ(slots[i].amount, 0) << i;
  }
}

// The receipt of records and concepts already read: each concept's taxes
// decide the bases, an unselected concept is dropped, and the parties and
// derived facts come from the records.
TEST(EvaluateReceiptTest, ReceiptOfRecordsAndConcepts) {
  UnitFields fields;
  fields.fixed = {10000, 2000, 300, 0, 0, 0, 0, 0, 0, 0};
  fields.series = 'B';
  fields.premises = true;
  fields.withholding = true;
  const std::string unit = UnitRecord(fields);
  const std::string owner = OwnerRecord(7, 41, {{12, 0}}, "ESB12345678");
  const std::string estate = EstateRecord(12);
  auto view = [](const std::string& record) {
    return RecordView(reinterpret_cast<const uint8_t*>(record.data()), record.size());
  };
  ReceiptConcepts concepts;
  concepts[0].name = "LLOGUER             ";
  concepts[1] = ConceptEntry{"FIANCA              ", false, false};
  concepts[2] = ConceptEntry{"ESCOMBRARIES        ", true, false};
  RunParameters run;
  run.ReceiptDate = CalendarDate{2009, 1, 15};
  run.BatchReference = PackDigits("2009");
  run.ConceptSelected.fill(true);
  run.ConceptSelected[2] = false;
  TaxSettings taxes;
  taxes.VatClassName = {"IVA  ", "IGIC"};
  taxes.PremisesVatRate = {21, 7};
  taxes.WithholdingRate = {19, 15};

  Receipt evaluated;
  ASSERT_TRUE(EvaluateReceipt({view(owner), view(estate), view(unit)}, concepts, 0, run, taxes,
                              &evaluated));
  const Receipt* const receipt = &evaluated;
  const InvoiceFigures& f = receipt->figures;
  EXPECT_EQ(f.ConceptTotal, 12000);
  EXPECT_EQ(f.ConceptNames[1], "FIANCA              ");
  EXPECT_EQ(f.ConceptAmounts[2], 0);  // not selected
  EXPECT_EQ(f.ConceptNames[2], "");
  EXPECT_EQ(f.VatBase, 10000);
  EXPECT_EQ(f.WithholdingBase, 10000);
  EXPECT_EQ(f.VatName, "IVA");
  EXPECT_EQ(f.VatAmount, 2100);
  EXPECT_EQ(f.WithholdingAmount, 1900);
  EXPECT_EQ(f.InvoiceNumber, "");  // the walk numbers it
  EXPECT_EQ(f.PaymentReference, "012003V2009");
  EXPECT_EQ(f.AddressLine, "C. MAJOR 1r 2a");
  EXPECT_TRUE(receipt->direct_debit);
  EXPECT_EQ(receipt->payable_cents, 2100 + 12000 - 1900);
  EXPECT_EQ(receipt->owner_tax_number.substr(0, 11), "ESB12345678");
  EXPECT_EQ(receipt->unit_digits, "00120003");
  EXPECT_EQ(receipt->estate_digits, "0012");
  EXPECT_EQ(receipt->unit_number_digits, "0003");
  EXPECT_EQ(receipt->tenant_iban.substr(0, 24), "ES9121000418450200051332");
  EXPECT_EQ(receipt->billing_months, 1);
  EXPECT_EQ(receipt->period_text, "");  // the walk adds it
  EXPECT_EQ(IsoDateText(receipt->issue_date), "2009-01-15");

  fields.fixed = {};
  const std::string nothing = UnitRecord(fields);
  EXPECT_FALSE(EvaluateReceipt({view(owner), view(estate), view(nothing)}, concepts, 0, run, taxes,
                               &evaluated));
}

// A receipt kept from unit to unit: evaluating a unit over another unit's
// receipt gives the receipt a fresh one gets, whichever came first.
TEST(EvaluateReceiptTest, ReceiptKeptFromUnitToUnit) {
  struct Unit {
    std::string owner, estate, unit;
    ReceiptConcepts concepts;
    int vat_class;
  };
  UnitFields full;
  full.estate = 7;
  full.number = 41;
  full.series = 'B';
  full.premises = true;
  full.withholding = true;
  full.fixed = {10000, 2000, 300, 0, 0, 0, 0, 0, 0, 450};
  full.extra = {{{15, 300}, {16, -20}, {0, 0}}};
  full.instalment_code = 7;
  full.instalment_count = 2;
  full.instalment_amount = 50;
  full.door = "BAIXOS";
  full.street = "NOU*CARRER";
  full.post_code_town = "17001 GIRONA";
  full.province = "GIRONA";
  Unit rich{OwnerRecord(9, 1, {{7, 1}}, "ESB87654321"),
            EstateRecord(7, "RAMBLA*LA", "08002 BARCELONA", "BARCELONA", 'P'),
            UnitRecord(full),
            {},
            1};
  rich.concepts.fill(ConceptEntry{"CONCEPTE QUALSEVOL  ", false, true});
  UnitFields plain;
  plain.fixed[0] = 500;
  Unit poor{OwnerRecord(1, 1, {{12, 0}}), EstateRecord(12), UnitRecord(plain), {}, 0};

  auto view = [](const std::string& record) {
    return RecordView(reinterpret_cast<const uint8_t*>(record.data()), record.size());
  };
  RunParameters run;
  run.ReceiptDate = CalendarDate{2009, 1, 15};
  run.BatchReference = PackDigits("2009");
  run.ConceptSelected.fill(true);
  run.ConceptSelected[1] = false;
  TaxSettings taxes;
  taxes.VatClassName = {"IVA  ", "IGIC"};
  taxes.PremisesVatRate = {21, 7};
  taxes.DwellingVatRate = {10, 3};
  taxes.WithholdingRate = {19, 15};
  auto evaluate = [&](const Unit& u, Receipt* receipt) {
    return EvaluateReceipt({view(u.owner), view(u.estate), view(u.unit)}, u.concepts, u.vat_class,
                           run, taxes, receipt);
  };

  const struct {
    const char* order;
    const Unit* first;
    const Unit* second;
  } orders[] = {{"rich, then poor", &rich, &poor}, {"poor, then rich", &poor, &rich}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.order);
    Receipt kept;
    ASSERT_TRUE(evaluate(*order.first, &kept));
    kept.figures.InvoiceNumber = "00000001";  // as the walk numbers it
    kept.period_text = "MENSUAL";
    ASSERT_TRUE(evaluate(*order.second, &kept));
    Receipt fresh;
    ASSERT_TRUE(evaluate(*order.second, &fresh));
    EXPECT_TRUE(kept == fresh);
    EXPECT_EQ(kept.figures.AddressLine, fresh.figures.AddressLine);
    EXPECT_EQ(kept.figures.ConceptNames, fresh.figures.ConceptNames);
  }
}

// Rule 4: a receipt whose selected concepts add up to 0 has nothing to
// bill.
TEST(EvaluateReceiptTest, NothingToBill) {
  struct Case {
    const char* why;
    std::array<int32_t, 10> fixed;
    bool all_selected;
  } const cases[] = {
      {"no amounts", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"zero made of + and -", {500, -500, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"only an unselected concept", {0, 0, 0, 0, 0, 0, 0, 0, 0, 900}, false},
  };
  for (const Case& c : cases) {
    RunParameters run = BillEverything();
    if (!c.all_selected) run.ConceptSelected[9] = false;
    UnitFields fields;
    fields.fixed = c.fixed;
    EXPECT_FALSE(Evaluate(fields, run).has_value()) << c.why;
  }
}

// VAT is the rate of the VAT base in cents, rounded by the run's rounding
// (3.0: half to even; 3.2.2: half up); a concept that bears no VAT is
// outside the base.
TEST(EvaluateReceiptTest, TaxesRoundByTheRunsRounding) {
  ReceiptConcepts concepts;  // concept 1 bears both taxes
  concepts[1] = ConceptEntry{"COMUNITAT           ", false, false};
  struct Case {
    float rate;
    int32_t vat_base;
    double vat_half_to_even;
    double vat_half_up;
  } const cases[] = {
      {21, 1000, 210, 210},    {18, 1250, 225, 225},   {7, 1250, 88, 88},  // 87.5
      {5, 24690, 1234, 1235},  {5, 24710, 1236, 1236},                     // 1234.5, 1235.5
      {7, -1250, -88, -88},    {10.5f, 100, 10, 11},                       // 10.5
      {10, 89185, 8918, 8919},                                             // 891.85 × 10 %
      {0, 1250, 0, 0},
  };
  for (const TaxRounding rounding : {TaxRounding::kHalfToEven, TaxRounding::kHalfUp}) {
    for (const Case& c : cases) {
      TaxSettings taxes = TwoClasses();
      taxes.PremisesVatRate[0] = c.rate;
      taxes.rounding = rounding;
      UnitFields fields;
      fields.premises = true;
      fields.fixed[0] = c.vat_base;
      fields.fixed[1] = 1000;  // COMUNITAT: no VAT
      const std::optional<Receipt> receipt = Evaluate(fields, BillEverything(), taxes, concepts);
      ASSERT_TRUE(receipt.has_value());
      const InvoiceFigures& f = receipt->figures;
      const double vat = rounding == TaxRounding::kHalfUp ? c.vat_half_up : c.vat_half_to_even;
      EXPECT_EQ(f.VatAmount, vat) << c.rate << "% of " << c.vat_base;
      EXPECT_EQ(f.VatBase, c.vat_base);
      EXPECT_EQ(f.ConceptTotal, c.vat_base + 1000);
      EXPECT_EQ(receipt->payable_cents, vat + c.vat_base + 1000);
    }
  }
}

// The estate's VAT class picks the name and rates; the unit's flags pick
// the premises or dwelling rate and whether tax is withheld.
TEST(EvaluateReceiptTest, RatesFollowTheVatClassAndTheUnitFlags) {
  struct Case {
    int vat_class;
    bool premises;
    bool withholding;
    const char* name;
    float vat_rate;
    float withholding_rate;
    double vat;
    double withheld;
  } const cases[] = {
      {0, false, false, "IVA", 10, 0, 100, 0},
      {0, true, true, "IVA", 21, 19, 210, 190},
      {1, false, true, "IGIC", 3, 15, 30, 150},
      {1, true, false, "IGIC", 7, 0, 70, 0},
  };
  for (const Case& c : cases) {
    UnitFields fields = RentOf(1000);
    fields.premises = c.premises;
    fields.withholding = c.withholding;
    const std::optional<Receipt> receipt =
        Evaluate(fields, BillEverything(), TwoClasses(), {}, c.vat_class);
    ASSERT_TRUE(receipt.has_value());
    const InvoiceFigures& f = receipt->figures;
    EXPECT_EQ(f.VatName, c.name);
    EXPECT_EQ(f.VatRate, c.vat_rate);
    EXPECT_EQ(f.AppliedWithholdingRate, c.withholding_rate);
    EXPECT_EQ(f.VatAmount, c.vat);
    EXPECT_EQ(f.WithholdingAmount, c.withheld);
    EXPECT_EQ(receipt->payable_cents, 1000 + c.vat - c.withheld);
  }
}

// The payment reference: the estate's and the unit's last three digits,
// "V" and the batch reference's digits.
TEST(EvaluateReceiptTest, PaymentReference) {
  struct Case {
    int estate;
    int number;
    std::string batch_reference;
    const char* reference;
  } const cases[] = {
      {12, 3, PackDigits("2009"), "012003V2009"},
      {4567, 1289, PackDigits("123"), "567289V1230"},  // 123 reads back as 1230
  };
  for (const Case& c : cases) {
    RunParameters run = BillEverything();
    run.BatchReference = c.batch_reference;
    UnitFields fields = RentOf(1000);
    fields.estate = c.estate;
    fields.number = c.number;
    const std::optional<Receipt> receipt = Evaluate(fields, run);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->figures.PaymentReference, c.reference);
  }
}

// The address lines: the unit's own street, post code and town when the
// estate says so ("P") and the unit has a town, the estate's otherwise.
TEST(EvaluateReceiptTest, AddressLines) {
  struct Case {
    char mode;
    std::string door;
    std::string unit_street;
    std::string unit_town;
    std::string address;
    std::string town;
    std::string province;
  } const cases[] = {
      {' ', "1r 2a", "RAMBLA*LA", "17300 BLANES", "C. MAJOR 1r 2a", "08001 BARCELONA", "BARCELONA"},
      {' ', "", "", "", "C. MAJOR ", "08001 BARCELONA", "BARCELONA"},  // blank door
      {'P', "BAIXOS", "RAMBLA*LA", "17300 BLANES", "LA RAMBLA BAIXOS", "17300 BLANES", "GIRONA"},
      {'P', "2n", "", "   ", " 2n", "08001 BARCELONA", "BARCELONA"},  // own street blank
      {'p', "2n", "RAMBLA*LA", "17300 BLANES", "C. MAJOR 2n", "08001 BARCELONA", "BARCELONA"},
  };
  for (const Case& c : cases) {
    UnitFields fields = RentOf(1000);
    fields.door = c.door;
    fields.street = c.unit_street;
    fields.post_code_town = c.unit_town;
    fields.province = "GIRONA";
    const std::optional<Receipt> receipt =
        Evaluate(fields, BillEverything(), TwoClasses(), {}, 0,
                 EstateRecord(12, "MAJOR*C.", "08001 BARCELONA  ", "BARCELONA", c.mode));
    ASSERT_TRUE(receipt.has_value());
    const InvoiceFigures& f = receipt->figures;
    EXPECT_EQ(f.AddressLine, c.address) << "mode '" << c.mode << "'";
    EXPECT_EQ(f.PostCodeTownLine, c.town) << "mode '" << c.mode << "'";
    EXPECT_EQ(f.ProvinceLine, c.province) << "mode '" << c.mode << "'";
  }
}

}  // namespace
}  // namespace torvane
