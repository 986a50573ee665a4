// The index of a tree of invoice pages, as kavview --tree writes it: the
// invoices grouped by owner, each owner with its invoices' count and total,
// labelled in the invoices' language, amounts as Spanish readers write them.
//
// Rules:
//  1. The language is the one most of the invoices are in (ca, es, gl, oc;
//     on a tie the first of these); an empty tree is labelled in Catalan.
//  2. Owners are listed by name, then tax number; an owner's invoices in
//     page order. An owner's total is the sum of its invoices' totals; a
//     total that is no decimal number is shown as it is and left out of
//     the sums.
//  3. Up to kOwnerPagesFrom - 1 invoices, index.html holds every invoice
//     under its owner. From kOwnerPagesFrom on (a page that long is slow to
//     open and to print), index.html lists the owners with their count and
//     total, each linking to a page of its own invoices, named
//     "owner-<n>.html" (n from 1, in the owners' order) with "_" put in front
//     until no page of the tree has that name.
//  4. Every link is "./" and the page's relative path percent-encoded, so a
//     file name can be neither a scheme ("javascript:") nor a fragment or
//     query; every text is escaped.
// The pages hold no script and load nothing.
#ifndef TORVANE_TOOLS_INVOICE_INDEX_H_
#define TORVANE_TOOLS_INVOICE_INDEX_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::kavview {

// One invoice page of the tree, with what the index shows of it.
struct IndexEntry {
  std::string page;  // relative to OUTDIR, "/" between folders
  std::string estate;
  std::string unit;
  std::string number;
  std::string tenant;
  std::string total;     // as the invoice writes it ("1311.90")
  std::string language;  // ca, es, gl or oc
  std::string owner_name;
  std::string owner_tax_number;
};

struct IndexFile {
  std::string name;  // relative to OUTDIR
  std::string html;
};

inline constexpr size_t kOwnerPagesFrom = 500;

// index.html first, then the owners' pages if any. `taken` says whether a
// name is already a page of the tree.
std::vector<IndexFile> MakeIndex(const std::vector<IndexEntry>& entries,
                                 const std::function<bool(const std::string&)>& taken);

// A decimal amount as a whole number of cents ("-5.25" gives -525); none
// when the text is not a number with at most two decimals.
std::optional<long long> ParseCents(std::string_view amount);

// Cents as Spanish readers write them: "." between thousands, "," before
// the two decimals (131190 gives "1.311,90", -525 gives "-5,25").
std::string SpanishAmount(long long cents);

// A relative page path as an href: "./" and each byte but the unreserved
// ones of RFC 3986 and "/" percent-encoded.
std::string PageHref(std::string_view page);

}  // namespace torvane::kavview

#endif  // TORVANE_TOOLS_INVOICE_INDEX_H_
