/*
 * Parses and holds a table that maps deprecated language subtags to preferred ones, and keeps one
 * process-wide installed copy of it. The first line must equal kHeader. Blank lines are skipped.
 * Every other line is deprecated TAB preferred, where both parts are 1 to 8 letters; duplicates
 * are rejected. Each error throws LocaleDataError naming its line. installLocaleData replaces the
 * installed table, and installedLocaleData aborts when none is installed, so installing must come
 * before any locale is read.
 */
#include "tovela/locale/locale_data.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace tovela::locale {
namespace {

bool isSubtag(std::string_view text) {
  // Only ASCII letters of either case are accepted; digits and hyphens are rejected.
  if (text.empty() || text.size() > 8) return false;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) return false;
  }
  return true;
}

[[noreturn]] void fail(std::size_t lineNumber, const std::string& what) {
  throw LocaleDataError("locale data, line " + std::to_string(lineNumber) + ": " + what);
}

std::unique_ptr<LocaleData>& installedSlot() {
  static std::unique_ptr<LocaleData> slot;
  return slot;
}

}  // namespace

LocaleData LocaleData::parse(std::string_view bytes) {
  LocaleData data;
  std::size_t lineNumber = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // A last line without a newline is still handled. A trailing newline ends the loop without
    // adding an empty line.
    bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    ++lineNumber;
    // A file checked out with Windows line ends is still the same table.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (lineNumber == 1) {
      if (line != kHeader) fail(1, "the first line must be \"" + std::string(kHeader) + "\"");
      continue;
    }
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) fail(lineNumber, "expected deprecated<TAB>preferred");
    const std::string_view deprecated = line.substr(0, tab);
    // The preferred part is the rest of the line, so a second tab ends up inside it and fails
    // isSubtag.
    const std::string_view preferred = line.substr(tab + 1);
    if (!isSubtag(deprecated) || !isSubtag(preferred)) {
      fail(lineNumber, "a subtag is empty or not made of 1 to 8 letters");
    }
    if (!data.preferred_.emplace(deprecated, preferred).second) {
      fail(lineNumber, "\"" + std::string(deprecated) + "\" is listed twice");
    }
  }
  // lineNumber stays 0 only when the input has no bytes at all.
  if (lineNumber == 0) fail(1, "the file is empty");
  return data;
}

LocaleData LocaleData::load(const std::filesystem::path& file) {
  // Binary mode keeps any '\r' so that parse can strip it.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LocaleDataError("cannot open the locale data file " + file.string());
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw LocaleDataError("cannot read the locale data file " + file.string());
  return parse(bytes);
}

std::optional<std::string_view> LocaleData::preferredLanguage(std::string_view subtag) const {
  const auto found = preferred_.find(std::string(subtag));
  if (found == preferred_.end()) return std::nullopt;
  // The view points into this table and lives only as long as the table does. Installing new data
  // destroys the old table.
  return std::string_view(found->second);
}

void installLocaleData(LocaleData data) {
  installedSlot() = std::make_unique<LocaleData>(std::move(data));
}

void installLocaleDataFile(const std::filesystem::path& file) {
  installLocaleData(LocaleData::load(file));
}

bool hasInstalledLocaleData() {
  return installedSlot() != nullptr;
}

const LocaleData& installedLocaleData() {
  const auto& slot = installedSlot();
  if (!slot) {
    std::fputs(
        "tovela: the locale data is not installed; the engine binding or the test binding "
        "must call tovela::locale::installLocaleData before any locale is read\n",
        stderr);
    std::abort();
  }
  return *slot;
}

}  // namespace tovela::locale
