// The index of a tree of invoice pages; the rules are in the header.
#include "tools/invoice_index.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "base/xml_writer.h"

namespace torvane::kavview {
namespace {

// The index's texts in one language.
struct IndexLabels {
  std::string_view language;
  std::string_view title;
  std::string_view invoices;  // the count's noun
  std::string_view owners;
  std::string_view owner;
  std::string_view tax_number;
  std::string_view estate;
  std::string_view unit;
  std::string_view tenant;
  std::string_view number;
  std::string_view total;
  std::string_view back;
};

// The order matters: LabelsOf takes the first entry on a tie, so Catalan comes first and also
// labels an empty tree.
constexpr std::array<IndexLabels, 4> kLabels = {{
    {"ca", "Factures", "factures", "propietaris", "Propietari", "NIF", "Finca", "Unitat",
     "Llogater", "Número", "Total", "Totes les factures"},
    {"es", "Facturas", "facturas", "propietarios", "Propietario", "NIF", "Finca", "Unidad",
     "Inquilino", "Número", "Total", "Todas las facturas"},
    {"gl", "Facturas", "facturas", "propietarios", "Propietario", "NIF", "Finca", "Unidade",
     "Inquilino", "Número", "Total", "Todas as facturas"},
    {"oc", "Facturas", "facturas", "proprietaris", "Proprietari", "NIF", "Finca", "Unitat",
     "Locatari", "Numèro", "Total", "Totas las facturas"},
}};

// An entry whose language is none of the four counts for no set of labels.
const IndexLabels& LabelsOf(const std::vector<IndexEntry>& entries) {
  std::array<size_t, kLabels.size()> counts{};
  for (const IndexEntry& entry : entries) {
    for (size_t i = 0; i < kLabels.size(); ++i) {
      if (entry.language == kLabels[i].language) ++counts[i];
    }
  }
  // With ca 3, es 3 and gl 1, the first maximum is ca. With no entries every count is 0 and index
  // 0, Catalan, is chosen.
  const auto most = std::max_element(counts.begin(), counts.end());  // the first on a tie
  return kLabels[static_cast<size_t>(most - counts.begin())];
}

std::string Escape(std::string_view text) {
  std::string escaped;
  AppendXmlEscaped(escaped, text, XmlEscaping::kAllMarkup, XmlSource::kAsHeld);
  return escaped;
}

// Example: 131190 cents gives "1.311,90 €".
std::string Euros(long long cents) { return SpanishAmount(cents) + " €"; }

// An invoice's total as the index shows it.
std::string TotalText(std::string_view total) {
  // A total that does not parse, such as "n/a", is shown exactly as the invoice writes it.
  const std::optional<long long> cents = ParseCents(total);
  return cents ? Euros(*cents) : std::string(total);
}

// Holds pointers into the caller's entries vector, so it is used only while MakeIndex runs.
struct Owner {
  std::string name;
  std::string tax_number;
  std::vector<const IndexEntry*> entries;
  long long total_cents = 0;
};

std::string Head(const IndexLabels& labels, std::string_view title) {
  return "<!DOCTYPE html>\n<html lang=\"" + std::string(labels.language) +
         "\">\n<head>\n<meta charset=\"UTF-8\">\n<title>" + Escape(title) +
         "</title>\n<style>\n"
         "body { font-family: \"DejaVu Sans\", Arial, sans-serif; font-size: 10pt; margin: 16px; "
         "}\n"
         "table { border-collapse: collapse; margin-bottom: 4mm; }\n"
         "th, td { padding: 1mm 3mm; border-bottom: 1px solid #dde; text-align: left; }\n"
         "th { background: #eef2f6; }\n.num { text-align: right; white-space: nowrap; }\n"
         "h2 { font-size: 11pt; margin: 5mm 0 1mm 0; }\n"
         ".owner-total td { font-weight: bold; border-top: 1px solid #111; }\n"
         "</style>\n</head>\n<body>\n<h1>" +
         Escape(title) + "</h1>\n";
}

std::string CountLine(const IndexLabels& labels, size_t invoices, size_t owners) {
  return "<p>" + std::to_string(invoices) + " " + std::string(labels.invoices) + ", " +
         std::to_string(owners) + " " + std::string(labels.owners) + "</p>\n";
}

std::string OwnerHeading(const Owner& owner, const IndexLabels& labels) {
  return "<h2>" + std::string(labels.owner) + ": " + Escape(owner.name) + " (" +
         std::string(labels.tax_number) + " " + Escape(owner.tax_number) + ")</h2>\n";
}

// The owner's invoices as a table ending with their total.
std::string OwnerTable(const Owner& owner, const IndexLabels& labels) {
  // A header row, then one row per invoice in the order the owner got it. The number links to the
  // page through PageHref and is escaped like every text.
  std::string html = "<table>\n<tr><th>" + std::string(labels.estate) + "</th><th>" +
                     std::string(labels.unit) + "</th><th>" + std::string(labels.tenant) +
                     "</th><th>" + std::string(labels.number) + "</th><th class=\"num\">" +
                     std::string(labels.total) + "</th></tr>\n";
  for (const IndexEntry* entry : owner.entries) {
    html += "<tr><td>" + Escape(entry->estate) + "</td><td>" + Escape(entry->unit) + "</td><td>" +
            Escape(entry->tenant) + "</td><td><a href=\"" + Escape(PageHref(entry->page)) + "\">" +
            Escape(entry->number) + "</a></td><td class=\"num\">" +
            Escape(TotalText(entry->total)) + "</td></tr>\n";
  }
  // The closing row spans the four text columns and shows the invoice count in parentheses, e.g.
  // "Total (3)".
  html += "<tr class=\"owner-total\"><td colspan=\"4\">" + std::string(labels.total) + " (" +
          std::to_string(owner.entries.size()) + ")</td><td class=\"num\">" +
          Escape(Euros(owner.total_cents)) + "</td></tr>\n</table>\n";
  return html;
}

constexpr std::string_view kTail = "</body>\n</html>\n";

}  // namespace

std::optional<long long> ParseCents(std::string_view amount) {
  size_t i = 0;
  const bool negative = !amount.empty() && amount[0] == '-';
  if (negative) ++i;
  long long whole = 0;
  size_t digits = 0;
  constexpr size_t kLongestWhole = 15;
  // At most 15 whole digits are taken, so whole * 100 stays below 10^17, far inside long long; a
  // 16th digit rejects the text.
  for (; i < amount.size() && amount[i] >= '0' && amount[i] <= '9'; ++i, ++digits) {
    if (digits == kLongestWhole) return std::nullopt;
    whole = whole * 10 + (amount[i] - '0');
  }
  // At least one whole digit is needed: ".5", "-" and "" give none.
  if (digits == 0) return std::nullopt;
  long long cents = whole * 100;
  if (i < amount.size() && amount[i] == '.') {
    ++i;
    // The first decimal is worth 10 cents and the second 1. Tracing "-5.25": the whole part gives
    // 500, the decimals add 20 and 5, and the result is -525. "12." gives 1200, and "1.234" is
    // rejected at its third decimal.
    long long scale = 10;
    size_t decimals = 0;
    for (; i < amount.size() && amount[i] >= '0' && amount[i] <= '9'; ++i, ++decimals) {
      if (decimals == 2) return std::nullopt;
      cents += (amount[i] - '0') * scale;
      scale /= 10;
    }
  }
  // Any character left over rejects the text, so "5,25", " 5" and "+5" give none.
  if (i != amount.size()) return std::nullopt;
  return negative ? -cents : cents;
}

std::string SpanishAmount(long long cents) {
  // The magnitude is taken in unsigned arithmetic, so even the most negative long long is negated
  // without overflow.
  const unsigned long long magnitude = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                                 : static_cast<unsigned long long>(cents);
  const std::string whole = std::to_string(magnitude / 100);
  std::string text = cents < 0 ? "-" : "";
  for (size_t i = 0; i < whole.size(); ++i) {
    // A dot goes before each digit that leaves a multiple of three digits after it: "1311" becomes
    // "1.311", and "1311000" becomes "1.311.000".
    if (i != 0 && (whole.size() - i) % 3 == 0) text += '.';
    text += whole[i];
  }
  const unsigned long long decimals = magnitude % 100;
  text += ',';
  // Always two decimal digits: 5 cents gives "0,05".
  text += static_cast<char>('0' + decimals / 10);
  text += static_cast<char>('0' + decimals % 10);
  return text;
}

std::string PageHref(std::string_view page) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string href = "./";
  // Each byte is judged on its own, so a UTF-8 letter becomes one escape per byte. "a b.html"
  // gives "./a%20b.html", and "javascript:x" gives "./javascript%3Ax".
  for (const char c : page) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~' || c == '/';
    if (unreserved) {
      href += c;
    } else {
      href += '%';
      // High nibble first, in upper-case hex.
      href += kHex[byte >> 4];
      href += kHex[byte & 0x0F];
    }
  }
  return href;
}

std::vector<IndexFile> MakeIndex(const std::vector<IndexEntry>& entries,
                                 const std::function<bool(const std::string&)>& taken) {
  const IndexLabels& labels = LabelsOf(entries);
  std::map<std::pair<std::string, std::string>, Owner> by_name;
  for (const IndexEntry& entry : entries) {
    // Owners are keyed by name and tax number together, so one name with two tax numbers gives two
    // owners. The map lists them by name, then tax number, and each owner's invoices keep the
    // input order.
    Owner& owner = by_name[{entry.owner_name, entry.owner_tax_number}];
    owner.name = entry.owner_name;
    owner.tax_number = entry.owner_tax_number;
    owner.entries.push_back(&entry);
    // A total that does not parse is left out of the owner's sum but still shown in the owner's
    // row for that invoice.
    if (const std::optional<long long> cents = ParseCents(entry.total)) owner.total_cents += *cents;
  }
  // index.html goes first, once the owners' pages are named.
  std::vector<IndexFile> files(1);
  IndexFile index;
  index.name = "index.html";
  index.html = Head(labels, labels.title) + CountLine(labels, entries.size(), by_name.size());
  // 499 invoices put everything in index.html; 500 give one page per owner.
  if (entries.size() < kOwnerPagesFrom) {
    for (const auto& [key, owner] : by_name) {
      index.html += OwnerHeading(owner, labels) + OwnerTable(owner, labels);
    }
    index.html += kTail;
    files[0] = std::move(index);
    return files;
  }
  long long grand_total = 0;
  index.html += "<table>\n<tr><th>" + std::string(labels.owner) + "</th><th>" +
                std::string(labels.tax_number) + "</th><th class=\"num\">" +
                std::string(labels.title) + "</th><th class=\"num\">" + std::string(labels.total) +
                "</th></tr>\n";
  int number = 0;
  for (const auto& [key, owner] : by_name) {
    // Owners are numbered from 1 in map order. If "owner-1.html" is taken, "_owner-1.html" is
    // tried, then "__owner-1.html", until `taken` says no.
    std::string name = "owner-" + std::to_string(++number) + ".html";
    while (taken(name)) name.insert(0, "_");
    IndexFile page;
    page.name = name;
    page.html = Head(labels, std::string(labels.title) + ": " + owner.name) +
                "<p><a href=\"./index.html\">" + std::string(labels.back) + "</a></p>\n" +
                OwnerHeading(owner, labels) + OwnerTable(owner, labels) + std::string(kTail);
    index.html += "<tr><td><a href=\"" + Escape(PageHref(name)) + "\">" + Escape(owner.name) +
                  "</a></td><td>" + Escape(owner.tax_number) + "</td><td class=\"num\">" +
                  std::to_string(owner.entries.size()) + "</td><td class=\"num\">" +
                  Escape(Euros(owner.total_cents)) + "</td></tr>\n";
    // Sums the owners' totals, which already leave out unparsed amounts.
    grand_total += owner.total_cents;
    files.push_back(std::move(page));
  }
  // The count column counts every entry, including those whose total was left out of the sum.
  index.html += "<tr class=\"owner-total\"><td colspan=\"2\">" + std::string(labels.total) +
                "</td><td class=\"num\">" + std::to_string(entries.size()) +
                "</td><td class=\"num\">" + Escape(Euros(grand_total)) + "</td></tr>\n</table>\n" +
                std::string(kTail);
  files[0] = std::move(index);
  return files;
}

}  // namespace torvane::kavview
