#include "tools/annulled_invoices.h"

#include <filesystem>
#include <string>

#include "platform/cp850.h"
#include "platform/file_system.h"
#include "verifactu/chain_store.h"

namespace torvane {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<CheckAddressRecord> RecordOfCheckAddress(std::string_view address) {
  const size_t question = address.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  CheckAddressRecord record;
  std::string_view query = address.substr(question + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::optional<std::string> value = PercentDecoded(pair.substr(equals + 1));
    if (!value) return std::nullopt;
    const std::string_view name = pair.substr(0, equals);
    if (name == "nif") record.issuer_tax_number = *value;
    if (name == "numserie") record.number = *value;
    if (name == "fecha") record.issue_date = *value;
  }
  if (record.issuer_tax_number.empty() || record.number.empty() || record.issue_date.empty()) {
    return std::nullopt;
  }
  return record;
}

std::optional<std::string> ChainStoreOfInvoice(const std::string& invoice_path,
                                               std::string_view issuer) {
  // The issuer names a folder: nothing but letters and digits.
  if (issuer.empty()) return std::nullopt;
  for (const char c : issuer) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  const std::filesystem::path ver =
      std::filesystem::path(invoice_path).parent_path().parent_path().parent_path();
  const std::filesystem::path document = ver.parent_path();
  if (ver.filename() != "VER" || document.filename() != "DOCUMENT") return std::nullopt;
  return (document.parent_path() / "VERIFACTU" / std::string(issuer) /
          std::string(kChainStoreFileName))
      .string();
}

bool AnnulledInvoices::IsAnnulled(const std::string& invoice_path, std::string_view address) {
  const std::optional<CheckAddressRecord> record = RecordOfCheckAddress(address);
  if (!record) return false;
  const std::optional<std::string> store =
      ChainStoreOfInvoice(invoice_path, record->issuer_tax_number);
  if (!store) return false;
  auto found = by_store_.find(*store);
  if (found == by_store_.end()) {
    std::set<std::string>& annulled = by_store_[*store];
    // Read as every store is read: bounded, and never a pipe or a device.
    std::string why;
    const std::string bytes =
        ReadChainStoreFile(FileSystem::Default(), *store, &why).value_or(std::string());
    for (const StoredRecord& stored : ReadChain(bytes, false).records) {
      if (stored.annulment)
        annulled.insert(Cp850ToUtf8(stored.invoice_number) + '\n' + stored.issue_date);
    }
    found = by_store_.find(*store);
  }
  return found->second.count(record->number + '\n' + record->issue_date) > 0;
}

}  // namespace torvane
