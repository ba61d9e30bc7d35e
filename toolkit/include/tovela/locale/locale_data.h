// The locale data: the table of deprecated language subtags and their preferred values.
//
// Source: the data file "icudtl.dat", generated at build time from the repo's table. Its
// format is UTF-8 text: the header line "TOVELA-LOCALE-DATA 1", then one line
// "deprecated<TAB>preferred" per entry; a final line break is optional.
//
// Lifetime: the process has one installed table. The engine binding installs the bytes it
// got from the engine, and the headless test binding installs the build's file, before any
// view is built. `installLocaleData` is called on the UI thread while no locale is being
// read; afterwards the table is read-only and may be read from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovela::locale {

// A data file that is missing, unreadable or malformed; the message names the fault.
class LocaleDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LocaleData {
 public:
  // The exact first line of a valid file.
  static constexpr std::string_view kHeader = "TOVELA-LOCALE-DATA 1";

  // Parses the file's bytes; throws LocaleDataError naming the first bad line.
  static LocaleData parse(std::string_view bytes);
  // Reads and parses the file; throws LocaleDataError when it cannot be read or parsed.
  static LocaleData load(const std::filesystem::path& file);

  // The preferred value of a deprecated language subtag, matched exactly as given
  // (no case folding), or nothing when the subtag is not deprecated.
  std::optional<std::string_view> preferredLanguage(std::string_view subtag) const;
  std::size_t size() const { return preferred_.size(); }

 private:
  std::unordered_map<std::string, std::string> preferred_;
};

// Makes `data` the process's table, replacing any earlier one.
void installLocaleData(LocaleData data);
// Reads and installs a data file; throws LocaleDataError as LocaleData::load does.
void installLocaleDataFile(const std::filesystem::path& file);
bool hasInstalledLocaleData();
// The installed table. Reading it before one is installed is a programming error: the
// process stops with a message that says so.
const LocaleData& installedLocaleData();

}  // namespace tovela::locale
