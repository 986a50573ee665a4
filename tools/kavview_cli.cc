// The kavview commands: one page, or a tree of pages with its index.
#include "tools/kavview_cli.h"

#include <getopt.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "tools/invoice_index.h"
#include "tools/kavview_page.h"
#include "tools/qr_image.h"

namespace torvane::kavview {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: kavview [--stylesheet FILE] INVOICE.xml [-o PAGE.html]\n"
    "       kavview [--stylesheet FILE] --tree DIR OUTDIR\n"
    "       kavview -h | --help | --version\n";

constexpr std::string_view kHelp =
    "\n"
    "Turns Facturae 3.0 and 3.2.2 invoices into printable HTML pages (UTF-8)\n"
    "with the stylesheet FACTURA.XSL.\n"
    "\n"
    "  -o, --output PAGE.html  write the page there instead of standard output\n"
    "  --tree DIR OUTDIR       render every .xml below DIR into OUTDIR, same relative\n"
    "                          paths ending in .html, with OUTDIR/index.html listing them\n"
    "                          by owner (from 500 invoices on, a page per owner);\n"
    "                          on a terminal, stderr shows the pages done\n"
    "  --stylesheet FILE       the stylesheet; by default xsl/FACTURA.XSL beside kavview,\n"
    "                          else ../share/torvane/FACTURA.XSL from kavview's folder\n"
    "\n"
    "Examples:\n"
    "  kavview /srv/finques/DOCUMENT/VER/0012/0001/VNA35MS5.xml -o factura.html\n"
    "  kavview --tree /srv/finques/DOCUMENT/VER /tmp/pages\n"
    "\n"
    "An invoice carrying the tax agency's check address (VERI*FACTU) shows it\n"
    "as a QR code at the top of its page (--version says whether this build\n"
    "draws them; if not, the address is shown as text).\n"
    "\n"
    "Pages replace whatever file or link stood at their names. A page whose name\n"
    "is taken (an invoice named index.xml, a.xml beside a.XML) is not written.\n"
    "\n"
    "Exit codes: 0 every page written, 1 an invoice or page failed or a page's\n"
    "name was taken (named on stderr), 2 a command line that makes no sense.\n";

constexpr std::string_view kVersion = "kavview 1.0, the invoice viewer of TORVANE1\n";

// The long-only options start at 256, above any character, so they cannot clash with 'h' and 'o';
// stylesheet is 257 and version 258.
enum OptionId : int {
  kOptionHelp = 'h',
  kOptionOutput = 'o',
  kOptionTree = 256,
  kOptionStylesheet,
  kOptionVersion
};

// Prints the message and the usage text, and returns kExitUsage (2) for the caller to return.
int Usage(std::ostream& err, const std::string& message) {
  err << "kavview: " << message << "\n" << kUsage;
  return kExitUsage;
}

// Writes the page as a new file: whatever stood at its name, a file or a
// link (symbolic or hard), is replaced and never written through. Devices
// and pipes are written to as streams: a device or pipe named itself, and
// the system's own links to this process's streams (/dev/stdout,
// /dev/stderr, /dev/fd/N). The platform's file system takes "\\" for a
// separator, so a name holding one is refused rather than written elsewhere.
bool WriteFile(const fs::path& path, std::string_view bytes, std::string* error) {
  const std::string name = path.string();
  std::error_code ignored;
  // symlink_status does not follow a link, so a link to a device is replaced like a file rather
  // than written through; on error the status is "not found" and the new-file path is taken.
  const fs::file_status status = fs::symlink_status(path, ignored);
  // These names are matched as text because on the system they are links, which symlink_status
  // would not report as devices.
  const bool own_stream =
      name == "/dev/stdout" || name == "/dev/stderr" || name.rfind("/dev/fd/", 0) == 0;
  if (own_stream || fs::is_character_file(status) || fs::is_fifo(status)) {
    std::ofstream stream(path, std::ios::binary);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream.close();
    // Checked after close, so a failure while flushing counts too.
    if (stream.fail()) *error = name + ": cannot write the page";
    return !stream.fail();
  }
  if (name.find('\\') != std::string::npos) {
    *error = name + ": a page name with a backslash is not written";
    return false;
  }
  // A folder that cannot be made is not reported here; the write below then fails and names the
  // page.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  if (!WriteNewFile(FileSystem::Default(), name, bytes)) {
    *error = name + ": cannot write the page";
    return false;
  }
  return true;
}

// The folder below `out_dir` that is a link on the way to `relative`, or
// empty: pages of a tree are not written into a folder a link stands for.
std::string LinkedFolderOnTheWay(const fs::path& out_dir, const fs::path& relative) {
  // Checks every folder between out_dir and the page, not out_dir itself or the page: for
  // "0012/0001/A.html" it tests OUT/0012, then OUT/0012/0001.
  fs::path folder = out_dir;
  for (const fs::path& part : relative.parent_path()) {
    folder /= part;
    std::error_code ignored;
    if (fs::is_symlink(folder, ignored)) return folder.string();
  }
  return "";
}

// A stylesheet that is given never falls back to the default places. With an empty program_folder
// there are no candidates, and the error reads "FACTURA.XSL found neither in kavview's folder
// (unknown); give --stylesheet".
std::optional<std::string> FindStylesheet(const std::optional<std::string>& given,
                                          const std::string& program_folder, std::string* error) {
  if (given) {
    if (fs::is_regular_file(*given)) return *given;
    *error = *given + ": no such stylesheet";
    return std::nullopt;
  }
  std::vector<fs::path> candidates;
  if (!program_folder.empty()) {
    candidates.push_back(fs::path(program_folder) / "xsl" / "FACTURA.XSL");
    candidates.push_back(fs::path(program_folder) / ".." / "share" / "torvane" / "FACTURA.XSL");
  }
  for (const fs::path& candidate : candidates) {
    if (fs::is_regular_file(candidate)) return candidate.string();
  }
  *error = "FACTURA.XSL found neither in ";
  for (size_t i = 0; i < candidates.size(); ++i) {
    *error += (i == 0 ? "" : " nor in ") + candidates[i].parent_path().string();
  }
  *error +=
      candidates.empty() ? "kavview's folder (unknown); give --stylesheet" : "; give --stylesheet";
  return std::nullopt;
}

// Case-insensitive, so "a.XML" counts; a file named just ".xml" has no extension under
// std::filesystem and is not taken.
bool EndsWithXml(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".xml";
}

// On a terminal, "\rkavview: N of M pages" every so many pages and at the
// end, so that a long tree shows it is moving.
class TreeProgress {
 public:
  TreeProgress(std::ostream& err, bool shown, size_t pages)
      : err_(err), shown_(shown), pages_(pages) {}
  void Done(size_t page) {
    constexpr size_t kPagesBetweenUpdates = 25;
    // With 60 pages, lines are drawn at 0, 25, 50 and 60, and only the last ends with a newline.
    if (!shown_ || (page % kPagesBetweenUpdates != 0 && page != pages_)) return;
    err_ << "\rkavview: " << page << " of " << pages_ << " pages" << (page == pages_ ? "\n" : "")
         << std::flush;
  }

 private:
  std::ostream& err_;
  bool shown_;
  size_t pages_;
};

int RenderTree(PageRenderer& renderer, const fs::path& dir, const fs::path& out_dir,
               bool progress_shown, std::ostream& err) {
  std::error_code code;
  if (!fs::is_directory(dir, code)) {
    err << "kavview: " << dir.string() << ": no such folder\n";
    return kExitFailure;
  }
  std::vector<fs::path> invoices;
  // The walk stops at the first error, which is then reported instead of rendering a partial tree.
  for (auto it = fs::recursive_directory_iterator(dir, code);
       !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
    // Links are skipped, whether to files or folders, and the iterator does not descend into
    // linked folders by default.
    if (!it->is_symlink() && it->is_regular_file() && EndsWithXml(it->path())) {
      invoices.push_back(it->path());
    }
  }
  if (code) {
    err << "kavview: " << dir.string() << ": cannot list the folder (" << code.message() << ")\n";
    return kExitFailure;
  }
  // Sorting fixes the name order, which decides which of two clashing invoices gets the page:
  // "a.XML" sorts before "a.xml" because 'X' is below 'x'.
  std::sort(invoices.begin(), invoices.end());
  int exit_code = kExitSuccess;
  std::vector<IndexEntry> entries;
  // Counts every invoice found, including ones later refused or failed, so the count always
  // reaches its total.
  TreeProgress progress(err, progress_shown, invoices.size());
  size_t done = 0;
  // Each page name to the invoice it is the page of; the listing's own name
  // is taken first, so no invoice's page can replace it.
  std::map<std::string, fs::path> taken{{"index.html", fs::path()}};
  std::string html;
  std::string error;
  for (const fs::path& invoice : invoices) {
    progress.Done(done++);
    InvoiceSummary summary;
    IndexEntry entry;
    fs::path relative = invoice.lexically_relative(dir);
    relative.replace_extension(".html");
    // The name stays taken even if the page later fails, so a later invoice with the same page
    // name is still refused rather than taking it.
    const auto [clash, free] = taken.emplace(relative.generic_string(), invoice);
    if (!free) {
      err << "kavview: " << invoice.string() << ": its page " << (out_dir / relative).string()
          << " would replace "
          << (clash->second.empty() ? std::string("the index")
                                    : "the page of " + clash->second.string())
          << "; not written\n";
      exit_code = kExitFailure;
      continue;
    }
    const std::string linked_folder = LinkedFolderOnTheWay(out_dir, relative);
    if (!linked_folder.empty()) {
      err << "kavview: " << linked_folder << ": a link stands for the folder; "
          << (out_dir / relative).string() << " not written\n";
      exit_code = kExitFailure;
      continue;
    }
    // Whichever of the two fails fills `error`; the page is then left out of the index.
    if (!renderer.Render(invoice.string(), &html, &summary, &error) ||
        !WriteFile(out_dir / relative, html, &error)) {
      err << "kavview: " << error << "\n";
      exit_code = kExitFailure;
      continue;
    }
    entry.page = relative.generic_string();
    // For DIR/0012/0001/X.xml the unit is "0001" and the estate "0012"; for DIR/0012/X.xml only
    // the unit "0012"; at the top of DIR neither.
    const fs::path unit_folder = invoice.parent_path();
    if (unit_folder != dir) entry.unit = unit_folder.filename().string();
    if (unit_folder != dir && unit_folder.parent_path() != dir) {
      entry.estate = unit_folder.parent_path().filename().string();
    }
    entry.number = std::move(summary.number);
    entry.tenant = std::move(summary.tenant);
    entry.total = std::move(summary.total);
    entry.language = std::move(summary.language);
    entry.owner_name = std::move(summary.owner);
    entry.owner_tax_number = std::move(summary.owner_tax_number);
    entries.push_back(std::move(entry));
  }
  // Draws the final line with its newline, also when no invoice was found ("0 of 0 pages").
  progress.Done(invoices.size());
  // MakeIndex is given a test of which names the pages have taken.
  const std::vector<IndexFile> index =
      MakeIndex(entries, [&](const std::string& name) { return taken.count(name) > 0; });
  for (const IndexFile& file : index) {
    // The first index file that cannot be written ends the tree with exit code 1.
    if (!WriteFile(out_dir / file.name, file.html, &error)) {
      err << "kavview: " << error << "\n";
      return kExitFailure;
    }
  }
  return exit_code;
}

}  // namespace

int RunKavview(std::span<const std::string> arguments, const std::string& program_folder,
               std::ostream& out, std::ostream& err, bool progress_shown) {
  // --tree takes no value: DIR and OUTDIR are read from the operands afterwards.
  const option options[] = {
      {"help", no_argument, nullptr, kOptionHelp},
      {"output", required_argument, nullptr, kOptionOutput},
      {"tree", no_argument, nullptr, kOptionTree},
      {"stylesheet", required_argument, nullptr, kOptionStylesheet},
      {"version", no_argument, nullptr, kOptionVersion},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long needs mutable C strings, so the words are copied and given a program name first;
  // the ending null pointer is not counted in argc.
  std::vector<std::string> words(arguments.begin(), arguments.end());
  std::string program = "kavview";
  std::vector<char*> argv{program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);

  bool help = false, version = false, tree = false;
  std::optional<std::string> output, stylesheet;
  // opterr = 0 keeps getopt from printing its own messages; optind = 0 makes glibc start parsing
  // afresh, so RunKavview can run more than once in one process.
  opterr = 0;
  optind = 0;
  int id;
  // The leading ':' makes a missing value return ':' instead of '?'.
  while ((id = getopt_long(argc, argv.data(), ":ho:", options, nullptr)) != -1) {
    switch (id) {
      case kOptionHelp:
        help = true;
        break;
      case kOptionVersion:
        version = true;
        break;
      case kOptionTree:
        tree = true;
        break;
      case kOptionOutput:
      case kOptionStylesheet: {
        std::optional<std::string>& slot = id == kOptionOutput ? output : stylesheet;
        if (slot)
          return Usage(
              err, std::string(id == kOptionOutput ? "-o" : "--stylesheet") + " is given twice");
        slot = optarg;
        break;
      }
      default: {
        // getopt_long returns ':' or '?' for "--flag=value" depending on the
        // C library, so the word itself decides the message.
        const std::string word = argv[optind - 1];
        const bool long_option = word.rfind("--", 0) == 0;
        const std::string name = word.substr(0, word.find('='));
        // A long option given a value it does not take leaves its value in optopt, while an
        // unknown long option leaves 0: "--help=x" gives "--help takes no value" and "--bogus=1"
        // gives "unknown option --bogus".
        if (long_option && word.find('=') != std::string::npos && optopt != 0) {
          return Usage(err, name + " takes no value");
        }
        // -o is the only short option with a value, so a short ':' can only be it; "--output" with
        // no value is named as written.
        if (id == ':') return Usage(err, (long_option ? name : "-o") + " needs a value");
        return Usage(err,
                     "unknown option " +
                         (long_option ? name : "-" + std::string(1, static_cast<char>(optopt))));
      }
    }
  }
  // glibc's getopt_long moves the operands after the options, so they can appear anywhere on the
  // line.
  std::vector<std::string> rest(argv.begin() + optind, argv.begin() + argc);
  // Help wins over version and over any operand check: "kavview -h --tree" prints the help and
  // exits 0.
  if (help) {
    out << kUsage << kHelp;
    return kExitSuccess;
  }
  if (version) {
    const std::string encoder = QrEncoderName();
    out << kVersion
        << "QR codes: " << (encoder.empty() ? "not drawn (built without libqrencode)" : encoder)
        << "\n";
    return kExitSuccess;
  }
  if (tree && rest.size() != 2) return Usage(err, "--tree needs DIR and OUTDIR");
  if (tree && output) return Usage(err, "-o names the page of one invoice, not of a tree");
  if (!tree && rest.size() != 1) {
    return Usage(err, rest.empty() ? "no invoice given" : "one invoice at a time; --tree for more");
  }

  std::string error;
  const std::optional<std::string> stylesheet_path =
      FindStylesheet(stylesheet, program_folder, &error);
  if (!stylesheet_path) {
    err << "kavview: " << error << "\n";
    return kExitFailure;
  }
  // Opened once, and reused for every page of a tree.
  std::unique_ptr<PageRenderer> renderer = PageRenderer::Open(*stylesheet_path, &error);
  if (renderer == nullptr) {
    err << "kavview: " << error << "\n";
    return kExitFailure;
  }
  if (tree) return RenderTree(*renderer, rest[0], rest[1], progress_shown, err);

  std::string html;
  InvoiceSummary summary;
  // If rendering fails, nothing is written to the -o file.
  if (!renderer->Render(rest[0], &html, &summary, &error) ||
      (output && !WriteFile(*output, html, &error))) {
    err << "kavview: " << error << "\n";
    return kExitFailure;
  }
  if (!output) {
    out << html;
    out.flush();
    // The flush makes a failed write to standard output show now, so it gives exit code 1 instead
    // of a silent loss.
    if (!out.good()) {
      err << "kavview: cannot write the page to standard output\n";
      return kExitFailure;
    }
  }
  return kExitSuccess;
}

}  // namespace torvane::kavview
