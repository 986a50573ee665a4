// kavdata verifactu check: every issuer folder of an installation judged by
// the rules the run applies before it adds a record (verifactu/chain_store.h:
// plain folders and files of one name only, one issuer per store and its tax
// number the folder's, every line's check, positions without gaps, every
// Huella and link recomputed, request files that agree with the store), with
// one line per issuer: its record count and last Huella, or the first fault.
// An issuer's answer store (verifactu/answer_store.h), when kavsend has
// made one, is judged too: whole, checked lines, every answer to a request
// the chain store notes; the line then says how many requests are answered.
// The installation's run lock is held while the stores are read, so no run
// changes them meanwhile; while a run holds it, nothing is judged.
#ifndef TORVANE_TOOLS_CHAIN_CHECK_H_
#define TORVANE_TOOLS_CHAIN_CHECK_H_

#include <ostream>
#include <string>

#include "platform/file_system.h"

namespace torvane::kavdata {

enum class ChainCheck {
  kWhole,     // every issuer folder may take the next run's records
  kNotWhole,  // one is broken, or has a torn tail the next run cuts off
  kRunHolds,  // a run holds the installation's run lock: check again after it
};

// Checks root + "VERIFACTU\" + every issuer folder; the lines go to `out`.
ChainCheck CheckChainStores(FileSystem& fs, const std::string& root, std::ostream& out);

}  // namespace torvane::kavdata

#endif  // TORVANE_TOOLS_CHAIN_CHECK_H_
