// kavdata verifactu annul: an annulment record of an invoice an issuer's
// chain holds, made the way a run makes its records (BillingRecords:
// chained onto the chain's last record, kept in the chain store, synced,
// then written whole to a new request file of the issuer and noted), so
// that kavsend sends it like any other. The installation's run lock is held
// meanwhile: no run writes the chain at the same time. Refused, with
// nothing written, for an invoice the chain does not hold, one annulled
// already, and a chain store no record may be added to.
#ifndef TORVANE_TOOLS_CHAIN_ANNUL_H_
#define TORVANE_TOOLS_CHAIN_ANNUL_H_

#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace torvane::kavdata {

struct AnnulRequest {
  std::string issuer;      // the issuer's tax number, nine characters, without "ES"
  std::string number;      // the invoice's number as recorded (code page 850)
  std::string issue_date;  // dd-mm-yyyy
};

enum class AnnulResult {
  kAnnulled,  // the record is in the store and in a request file
  kRefused,   // nothing was chained: *why tells why
  kRunHolds,  // a run holds the run lock: nothing was done
};

// Annuls the invoice of `request` under `root`; on success one line on
// `out` names the record's position and request file.
AnnulResult AnnulInvoice(FileSystem& fs, Clock& clock, const std::string& root,
                         const AnnulRequest& request, std::ostream& out, std::string* why);

// Whether `text` is a date written dd-mm-yyyy (a real date).
bool IsRecordDate(const std::string& text);

}  // namespace torvane::kavdata

#endif  // TORVANE_TOOLS_CHAIN_ANNUL_H_
