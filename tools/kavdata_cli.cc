// The kavdata commands.
#include "tools/kavdata_cli.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cp850.h"
#include "tools/chain_annul.h"
#include "tools/chain_check.h"
#include "tools/installation_generator.h"
#include "tools/synthetic_tables.h"
#include "tools/table_description.h"

namespace torvane::kavdata {
namespace {

#ifdef TORVANE_OWNER_NAME
// A build may set the default owner name; otherwise a fixed four-digit one is used.
constexpr std::string_view kDefaultOwnerName = TORVANE_OWNER_NAME;
#else
constexpr std::string_view kDefaultOwnerName = "7351";
#endif

// A description holds every record of an installation, so it may be large;
// one beyond this could not be parsed in memory anyway.
constexpr int64_t kLargestDescriptionFile = int64_t{1} << 30;

constexpr std::string_view kVersion = "kavdata 1.1, the data tool of TORVANE1\n";

constexpr std::string_view kOverview =
    "usage: kavdata COMMAND [OPTIONS] ARGUMENTS\n"
    "       kavdata -h | --help | --version\n"
    "       kavdata COMMAND --help\n"
    "\n"
    "Makes and reads the suite's record tables.\n"
    "\n"
    "Commands:\n"
    "  build     writes an installation's six tables from a JSON description\n"
    "  dump      prints table files as a JSON description\n"
    "  generate  makes a synthetic installation of N units for tests and benchmarks\n"
    "  verifactu check ROOT  verifies the billing-record chains of an installation\n"
    "  verifactu annul ROOT --issuer NIF --number N --date DD-MM-YYYY\n"
    "            makes an annulment record of an invoice a chain holds\n"
    "\n"
    "Options take their value as --name value or --name=value.\n"
    "Exit codes: 0 done, 1 the work failed, 2 a command line that makes no sense.\n";

// One command: its usage line, its help and its options for getopt_long.
// Option values above the character range name the long options.
enum OptionId : int {
  // 'h' makes -h and --help return the same id. The long-only ids start at 256, so none of them
  // can equal a character getopt_long returns, such as ':' or '?'.
  kOptionHelp = 'h',
  kOptionOwner = 256,
  kOptionTable,
  kOptionShowOwner,
  kOptionUnits,
  kOptionSeed,
  kOptionLanguage,
  kOptionForce,
  kOptionIssuer,
  kOptionNumber,
  kOptionDate,
};

// ParseArguments adds the terminating zero entry to its own copy of `options`.
struct Command {
  std::string_view name;
  std::string_view usage;
  std::string_view help;
  std::vector<option> options;  // without the terminating zero entry
};

// Built once, on the first call; FindCommand hands out pointers into this vector, which stay valid
// until the program ends.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"build",
       "usage: kavdata build [--owner NNNN] DESCRIPTION.json ROOT\n",
       "Writes ROOT/ddf/<name>.xdf and ROOT/DADES/<name>.dat for the six tables from the\n"
       "description; an error leaves the existing tables as they were.\n"
       "\n"
       "  --owner NNNN  the owner name that protects the tables (default: the\n"
       "                description's \"owner\", else the build's)\n"
       "\n"
       "Example:\n"
       "  kavdata build examples/demo/description.json /srv/finques\n",
       {{"help", no_argument, nullptr, kOptionHelp},
        {"owner", required_argument, nullptr, kOptionOwner}}},
      {"dump",
       "usage: kavdata dump [--owner NNNN] [--table NAME] [--show-owner] TABLEFILE | ROOT\n",
       "Prints one table file, or the six tables of an installation's ROOT, as a\n"
       "description. The owner name is left out unless --show-owner is given.\n"
       "\n"
       "  --owner NNNN  the owner name that protects the tables (default: the build's)\n"
       "  --table NAME  the table of TABLEFILE when its file name does not tell\n"
       "  --show-owner  include the owner name, so that build gives the same bytes back\n"
       "\n"
       "Example:\n"
       "  kavdata dump --table=PropietV /srv/finques/DADES/PropietV.dat\n",
       {{"help", no_argument, nullptr, kOptionHelp},
        {"owner", required_argument, nullptr, kOptionOwner},
        {"table", required_argument, nullptr, kOptionTable},
        {"show-owner", no_argument, nullptr, kOptionShowOwner}}},
      {"generate",
       "usage: kavdata generate --units N --seed S [--owner NNNN] "
       "[--language SPA|CAT|GLG|OCI] [--force] DIR\n",
       "Makes a synthetic installation of N units in DIR/root and its session folder\n"
       "DIR/tmp; the same N and seed always give the same files. A DIR that already\n"
       "holds an installation is refused unless --force is given; then its tables and\n"
       "profiles are replaced and an earlier run's outputs (root/DOCUMENT, root/CSB,\n"
       "tmp/TAR.LST, tmp/KAVTAR.INI, tmp/KAVHTTP.INI, tmp/TORVANE1.LOG) removed.\n"
       "\n"
       "  --units N        the number of units\n"
       "  --seed S         the seed of the generator\n"
       "  --owner NNNN     the owner name that protects the tables\n"
       "  --language XXX   the session language (default SPA)\n"
       "  --force          replace an installation already in DIR\n"
       "\n"
       "Example:\n"
       "  kavdata generate --units=10000 --seed=1 /tmp/bench10k\n",
       {{"help", no_argument, nullptr, kOptionHelp},
        {"owner", required_argument, nullptr, kOptionOwner},
        {"units", required_argument, nullptr, kOptionUnits},
        {"seed", required_argument, nullptr, kOptionSeed},
        {"language", required_argument, nullptr, kOptionLanguage},
        {"force", no_argument, nullptr, kOptionForce}}},
      {"verifactu",
       "usage: kavdata verifactu check ROOT\n"
       "       kavdata verifactu annul ROOT --issuer NIF --number N --date DD-MM-YYYY\n",
       "Reads every billing-record chain store of the installation, ROOT/VERIFACTU/\n"
       "<tax number>/CADENA.TXT, and checks it as the program does: each line's check,\n"
       "positions without gaps, every record's Huella recomputed, each link to the\n"
       "record before and the first record's flag, one issuer per store and its tax\n"
       "number the folder's, plain files and folders only (no link, no second name),\n"
       "and the request files R*.XML beside it holding each record once; the answer\n"
       "store RESPOSTES.TXT, where kavsend made one: whole, checked lines, answers to\n"
       "requests the chain store notes only. Prints one\n"
       "line per issuer: the number of records and the last Huella, or the first fault\n"
       "found. Holds the installation's run lock meanwhile; while a run holds it,\n"
       "nothing is checked. Exit code 1 when a chain is broken or ends in a torn line,\n"
       "or a run holds the lock.\n"
       "\n"
       "annul makes the annulment record (RegistroAnulacion) of the invoice of that\n"
       "issuer (tax number without ES), number and issue date its chain holds,\n"
       "chained onto the chain's last record, kept in CADENA.TXT and written to a new\n"
       "request file R*.XML that kavsend sends. The agency then holds the invoice as\n"
       "annulled: its number can never be recorded again. Holds the run lock; exit\n"
       "code 1, nothing written, for an invoice the chain does not hold, one annulled\n"
       "already, a chain store that cannot take a record (the line says why), or a\n"
       "run holding the lock.\n"
       "\n"
       "Examples:\n"
       "  kavdata verifactu check /srv/finques\n"
       "  kavdata verifactu annul /srv/finques --issuer B12345674 --number 0012/0001/000003 \\\n"
       "      --date 01-02-2027\n",
       {{"help", no_argument, nullptr, kOptionHelp},
        {"issuer", required_argument, nullptr, kOptionIssuer},
        {"number", required_argument, nullptr, kOptionNumber},
        {"date", required_argument, nullptr, kOptionDate}}},
  };
  return commands;
}

// Command words must match exactly: they are not abbreviated the way options are.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The command line after the command word: the options given, and the
// remaining words in order.
struct Arguments {
  bool help = false;
  bool show_owner = false;
  bool force = false;
  std::optional<std::string> owner;
  std::optional<std::string> table;
  std::optional<std::string> units;
  std::optional<std::string> seed;
  std::optional<std::string> language;
  std::optional<std::string> issuer;
  std::optional<std::string> number;
  std::optional<std::string> date;
  std::vector<std::string> words;
};

// Maps an id back to its long name, so kOptionOwner gives "--owner" and 'h' gives "--help". An id
// with no entry is shown as a short option, "-x".
std::string OptionName(const Command& command, int id) {
  for (const option& entry : command.options) {
    if (entry.val == id) return std::string("--") + entry.name;
  }
  return "-" + std::string(1, static_cast<char>(id));
}

// Parses the command's options with getopt_long, which takes "--name value",
// "--name=value", unambiguous abbreviations and options after the words.
bool ParseArguments(const Command& command, std::span<const std::string> arguments,
                    Arguments* parsed, std::string* error) {
  // A copy, so the zero entry getopt_long needs can be added without touching the command table.
  std::vector<option> options = command.options;
  options.push_back({nullptr, 0, nullptr, 0});
  // The words are copied because getopt_long takes writable char pointers and may reorder argv.
  std::vector<std::string> words(arguments.begin(), arguments.end());
  std::string program = "kavdata " + std::string(command.name);
  std::vector<char*> argv;
  // argv[0] is the program name, as getopt_long expects; parsing starts at the word after it.
  argv.push_back(program.data());
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The trailing null pointer is not counted.
  const int argc = static_cast<int>(argv.size() - 1);

  opterr = 0;  // the messages are ours
  optind = 0;  // starts getopt afresh, as every call parses a new command line
  int id;
  // The leading ':' makes a missing value return ':' rather than '?', which the default case uses
  // to pick its message.
  while ((id = getopt_long(argc, argv.data(), ":h", options.data(), nullptr)) != -1) {
    const std::string value = optarg != nullptr ? optarg : "";
    std::optional<std::string>* slot = nullptr;
    switch (id) {
      case kOptionHelp:
        parsed->help = true;
        // Flags skip the repeat check below, so giving --force twice is accepted.
        continue;
      case kOptionShowOwner:
        parsed->show_owner = true;
        continue;
      case kOptionForce:
        parsed->force = true;
        continue;
      case kOptionOwner:
        slot = &parsed->owner;
        break;
      case kOptionTable:
        slot = &parsed->table;
        break;
      case kOptionUnits:
        slot = &parsed->units;
        break;
      case kOptionSeed:
        slot = &parsed->seed;
        break;
      case kOptionLanguage:
        slot = &parsed->language;
        break;
      case kOptionIssuer:
        slot = &parsed->issuer;
        break;
      case kOptionNumber:
        slot = &parsed->number;
        break;
      case kOptionDate:
        slot = &parsed->date;
        break;
      default: {
        // A bad option: getopt_long returns ':' or '?' for it, and which one
        // for "--flag=value" differs between C libraries, so the word itself
        // decides the message.
        const std::string word = argv[optind - 1];
        const bool long_option = word.rfind("--", 0) == 0;
        // "--force=1" names a known flag with a value, so optopt holds its id and the message is
        // "--force takes no value".
        if (long_option && word.find('=') != std::string::npos && optopt != 0) {
          *error = OptionName(command, optopt) + " takes no value";
        } else if (id == ':') {
          *error = OptionName(command, optopt) + " needs a value";
        } else if (!long_option) {
          *error = "unknown option -" + std::string(1, static_cast<char>(optopt));
        } else {
          *error = "unknown option " + word.substr(0, word.find('='));
        }
        return false;
      }
    }
    // "--owner 1234 --owner=5678" is refused as "--owner is given twice"; the first value is not
    // overwritten.
    if (slot->has_value()) {
      *error = OptionName(command, id) + " is given twice";
      return false;
    }
    *slot = value;
  }
  // getopt_long has moved the words that are not options to the end, from optind on, keeping their
  // order.
  for (int i = optind; i < argc; ++i) parsed->words.emplace_back(argv[i]);
  return true;
}

// Exactly four ASCII digits: "0123" passes, while "123" and "12a4" fail.
bool ValidOwner(std::string_view owner) {
  if (owner.size() != 4) return false;
  for (char c : owner) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number* number) {
  const char* end = text.data() + text.size();
  // The whole text must be consumed: "12x" fails because `last` stops before the end. An
  // out-of-range value fails through the error code from_chars returns.
  const auto [last, failure] = std::from_chars(text.data(), end, *number);
  return failure == std::errc() && last == end && !text.empty();
}

int Fail(std::ostream& err, const std::string& message) {
  err << "kavdata: " << message << "\n";
  return kExitFailure;
}

int Usage(std::ostream& err, const std::string& message, const Command* command = nullptr) {
  err << "kavdata: " << message << "\n";
  if (command == nullptr) {
    err << "usage: kavdata build|dump|generate|verifactu ...; kavdata --help tells more\n";
  } else {
    err << command->usage << "kavdata " << command->name << " --help tells more\n";
  }
  return kExitUsage;
}

int Build(const Command& command, const Arguments& args, Services& services, std::ostream& err) {
  // The two words are DESCRIPTION.json, then ROOT, in that order.
  if (args.words.size() != 2) return Usage(err, "build needs DESCRIPTION.json and ROOT", &command);
  if (args.owner && !ValidOwner(*args.owner)) {
    return Usage(err, "--owner needs four decimal digits", &command);
  }
  const std::string& description_path = args.words[0];
  const std::string& root = args.words[1];
  const std::optional<std::string> text =
      ReadWholeFile(services.files, description_path, kLargestDescriptionFile);
  if (!text) return Fail(err, "cannot read " + description_path);
  Description description;
  std::string error;
  if (!ParseDescription(*text, &description, &error)) {
    return Fail(err, description_path + ": " + error);
  }
  // The owner is taken from --owner first, then from the description's "owner", then from the
  // default.
  const std::string owner = args.owner                   ? *args.owner
                            : !description.owner.empty() ? description.owner
                                                         : std::string(kDefaultOwnerName);
  if (!WriteTables(services, root, owner, description.tables, &error)) {
    return Fail(err, root + ": " + error);
  }
  return kExitSuccess;
}

int Dump(const Command& command, const Arguments& args, Services& services, std::ostream& out,
         std::ostream& err) {
  if (args.words.size() != 1) return Usage(err, "dump needs one TABLEFILE or ROOT", &command);
  if (args.owner && !ValidOwner(*args.owner)) {
    return Usage(err, "--owner needs four decimal digits", &command);
  }
  const std::string& path = args.words[0];
  // A build killed during its swap is finished (or undone) first, so that
  // the tables read are all of one build. The root of a table file is the
  // folder above its own (ROOT\DADES\).
  std::string root = path;
  // For a table file, the root is two folders up: "R\DADES\X.dat" gives the folder "R\DADES\",
  // then "R\DADES" without its separator, then "R\".
  if (!IsFolder(services.files, path)) {
    std::string_view folder = SplitPath(path).folder;
    if (!folder.empty()) folder.remove_suffix(1);
    root = std::string(SplitPath(folder).folder);
  }
  std::string error;
  // Any unfinished build is dealt with before the path is tested or read, so the tables read all
  // come from one build.
  if (!FinishInterruptedBuild(services.files, root, &error)) return Fail(err, root + ": " + error);
  if (!PathExists(services.files, path))
    return Fail(err, path + ": no such table file or root folder");
  // A root folder dumps its six tables; a file one table.
  std::vector<std::pair<const TableSchema*, std::string>> files;
  if (IsFolder(services.files, path)) {
    // --table only names the table of a single file, so with a ROOT it is a usage error with exit
    // code 2.
    if (args.table)
      return Usage(err, "--table names the table of one file, not of a ROOT", &command);
    for (const TableSchema& schema : AllTables())
      files.emplace_back(&schema, TableFilePath(path, schema));
  } else {
    // --table, looked up ignoring case, overrides what the file name tells.
    const TableSchema* schema =
        args.table ? FindTableIgnoringCase(*args.table) : TableOfFileName(path);
    if (schema == nullptr) {
      return Fail(err, args.table
                           ? "unknown table " + *args.table
                           : path + ": the file name names none of the tables; give --table");
    }
    files.emplace_back(schema, path);
  }
  // Dump never reads an owner from a description, so without --owner it uses the default.
  const std::string owner = args.owner ? *args.owner : std::string(kDefaultOwnerName);
  // Everything is read first so that a failure half way prints no half
  // description.
  std::vector<std::vector<std::string>> tables(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    auto& records = tables[i];
    if (!ReadTable(
            services, files[i].second, owner, *files[i].first,
            [&records](std::string_view record) { records.emplace_back(record); }, &error)) {
      return Fail(err, error);
    }
  }
  // The owner name goes to the writer only with --show-owner; otherwise an empty string is passed.
  DescriptionWriter writer(out, args.show_owner ? owner : std::string());
  for (size_t i = 0; i < files.size(); ++i) {
    writer.BeginTable(*files[i].first);
    for (const std::string& record : tables[i]) writer.AddRecord(record);
    writer.EndTable();
  }
  writer.Finish();
  out.flush();
  // The stream is flushed before its state is tested, so a failed write ends with exit code 1.
  return out.good() ? kExitSuccess : Fail(err, "cannot write the description");
}

// Nine upper-case ASCII letters or digits: lower case fails, and a leading "ES" makes the text 11
// characters, which fails too.
bool IsTaxNumber(const std::string& text) {
  if (text.size() != 9) return false;
  for (const char c : text) {
    if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

int Annul(const Command& command, const Arguments& args, Services& services, std::ostream& out,
          std::ostream& err) {
  // The two words are "annul" itself and ROOT.
  if (args.words.size() != 2) return Usage(err, "annul needs one ROOT", &command);
  if (!args.issuer || !IsTaxNumber(*args.issuer)) {
    return Usage(err, "--issuer needs a tax number of nine letters and digits, without ES",
                 &command);
  }
  // The limit of 60 counts the UTF-8 bytes before conversion, so "Ç" counts as two here. A tab, CR
  // or LF anywhere in the number refuses it.
  if (!args.number || args.number->empty() || args.number->size() > 60 ||
      args.number->find_first_of("\t\r\n") != std::string::npos) {
    return Usage(err, "--number needs the invoice's number (1 to 60 characters)", &command);
  }
  // The chain store keeps invoice numbers in code page 850, as the tables do.
  std::string number;
  // Fails for any character code page 850 lacks; the converted number is what the request carries.
  if (!Utf8ToCp850(*args.number, &number)) {
    return Usage(err, "--number needs UTF-8 text of characters code page 850 has", &command);
  }
  if (!args.date || !IsRecordDate(*args.date)) {
    return Usage(err, "--date needs the issue date as DD-MM-YYYY", &command);
  }
  const std::string& root = args.words[1];
  if (!IsFolder(services.files, root)) return Fail(err, root + ": no such root folder");
  std::string why;
  // The services' clock is used when one is set, otherwise Clock::Default().
  const AnnulResult result =
      AnnulInvoice(services.files, services.clock != nullptr ? *services.clock : Clock::Default(),
                   root, AnnulRequest{*args.issuer, number, *args.date}, out, &why);
  // Flushed whatever the result, so the success line or any partial output is out before the
  // message on `err`.
  out.flush();
  if (result == AnnulResult::kRunHolds) {
    return Fail(err, root +
                         ": a run holds the installation's run lock; nothing was annulled: "
                         "annul again when it has ended");
  }
  if (result == AnnulResult::kRefused) return Fail(err, "not annulled: " + why);
  return kExitSuccess;
}

int Verifactu(const Command& command, const Arguments& args, Services& services, std::ostream& out,
              std::ostream& err) {
  // annul is recognised before the word count is checked, because Annul checks its own words.
  if (!args.words.empty() && args.words[0] == "annul") {
    return Annul(command, args, services, out, err);
  }
  if (args.words.size() != 2 || args.words[0] != "check") {
    return Usage(err, "verifactu needs check or annul, and ROOT", &command);
  }
  // These options are parsed for the whole verifactu command, so check has to refuse them itself.
  if (args.issuer || args.number || args.date) {
    return Usage(err, "check takes no --issuer, --number or --date", &command);
  }
  if (!IsFolder(services.files, args.words[1])) {
    return Fail(err, args.words[1] + ": no such root folder");
  }
  const ChainCheck result = CheckChainStores(services.files, args.words[1], out);
  out.flush();
  if (result == ChainCheck::kRunHolds) {
    return Fail(err, args.words[1] +
                         ": a run holds the installation's run lock; nothing was "
                         "checked: check again when it has ended");
  }
  // kNotWhole gives exit code 1 with no message on `err`; the issuer lines on `out` tell why.
  return result == ChainCheck::kWhole ? kExitSuccess : kExitFailure;
}

int Generate(const Command& command, const Arguments& args, Services& services, std::ostream& err) {
  if (args.words.size() != 1) return Usage(err, "generate needs one DIR", &command);
  GeneratorOptions options;
  // The range is checked here, so an out-of-range count is a usage error (2) and never reaches the
  // generator.
  if (!args.units || !ParseNumber(*args.units, &options.units) || options.units < 1 ||
      options.units > kMaxSyntheticUnits) {
    return Usage(err, "--units needs a number from 1 to " + std::to_string(kMaxSyntheticUnits),
                 &command);
  }
  if (!args.seed || !ParseNumber(*args.seed, &options.seed)) {
    return Usage(err, "--seed needs a whole number of at least 0", &command);
  }
  if (args.owner && !ValidOwner(*args.owner)) {
    return Usage(err, "--owner needs four decimal digits", &command);
  }
  options.owner = args.owner ? *args.owner : std::string(kDefaultOwnerName);
  if (args.language) {
    const std::string& code = *args.language;
    // Only these exact upper-case codes are accepted: "spa" is refused.
    if (code != "SPA" && code != "CAT" && code != "GLG" && code != "OCI") {
      return Usage(err, "--language needs SPA, CAT, GLG or OCI", &command);
    }
    options.language = code;
  }
  std::string error;
  // Checked before anything is written, so a refused DIR is left untouched.
  if (!args.force && HoldsInstallation(services.files, args.words[0])) {
    return Fail(err, args.words[0] + ": already holds an installation; give --force to replace it");
  }
  // With --force, the earlier run's outputs are removed before regeneration, so none of them is
  // left beside the new tables.
  if (args.force && !RemoveEarlierOutputs(services.files, args.words[0], &error)) {
    return Fail(err, args.words[0] + ": " + error);
  }
  if (!GenerateInstallation(services, args.words[0], options, &error)) {
    return Fail(err, args.words[0] + ": " + error);
  }
  return kExitSuccess;
}

}  // namespace

std::string_view DefaultOwnerName() { return kDefaultOwnerName; }

// `arguments` starts at the command word and holds no program name.
int RunKavdata(std::span<const std::string> arguments, Services& services, std::ostream& out,
               std::ostream& err) {
  if (arguments.empty()) return Usage(err, "no command given");
  const std::string& first = arguments[0];
  if (first == "-h" || first == "--help") {
    out << kOverview;
    return kExitSuccess;
  }
  if (first == "--version") {
    out << kVersion;
    return kExitSuccess;
  }
  // "help CMD" prints what "CMD --help" prints; a second word or an unknown command is a usage
  // error.
  if (first == "help") {
    if (arguments.size() == 1) {
      out << kOverview;
      return kExitSuccess;
    }
    const Command* command = FindCommand(arguments[1]);
    if (command == nullptr || arguments.size() > 2) {
      return Usage(err, "help takes one of build, dump, generate, verifactu");
    }
    out << command->usage << "\n" << command->help;
    return kExitSuccess;
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) return Usage(err, "unknown command " + first);
  Arguments args;
  std::string error;
  // subspan(1) drops the command word, so getopt_long sees only that command's options and words.
  if (!ParseArguments(*command, arguments.subspan(1), &args, &error)) {
    return Usage(err, error, command);
  }
  // --help is answered before any other check, so it works even when required words are missing.
  if (args.help) {
    out << command->usage << "\n" << command->help;
    return kExitSuccess;
  }
  if (command->name == "build") return Build(*command, args, services, err);
  if (command->name == "dump") return Dump(*command, args, services, out, err);
  if (command->name == "verifactu") return Verifactu(*command, args, services, out, err);
  // FindCommand only returns the four commands, so one that is none of the first three is
  // generate.
  return Generate(*command, args, services, err);
}

}  // namespace torvane::kavdata
