// The rules of the update check: which version document leads to an offer.
//
// The document is a JSON object; "version" and "apk_url" are read as text (a
// string unchanged, missing or null as the empty text, any other kind in its text
// form). A download is offered when the offered version is not empty, differs from
// the installed version in any way (plain comparison, no ordering of versions), and
// the link is not empty. Pure functions; any thread.
//
// A document names two short texts, so the check bounds what it takes: its body's
// length, and how deep its arrays and objects may nest (a hostile document nested
// thousands of levels deep would overflow the stack when a value of it is given its
// text form). A document beyond either bound is one more failure of the check.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tovela/packages/json.h"

namespace tovela::app {

inline constexpr std::string_view kVersionDocumentPath = "/download/version.json";
inline constexpr size_t kVersionDocumentMaxBytes = 64 * 1024;
inline constexpr int kVersionDocumentMaxDepth = 16;

struct UpdateOffer {
  std::string version;      // the version the document names
  std::string downloadUrl;  // its "apk_url"
  friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

// A version document whose JSON value is not an object.
class VersionDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The JSON value of a version document's text; throws for text that is not JSON or
// nests deeper than kVersionDocumentMaxDepth.
packages::Json decodeVersionDocument(const std::string& text);

// The member `key` of `document` as text; throws VersionDocumentError when the
// document is not an object.
std::string versionDocumentText(const packages::Json& document, const std::string& key);

// The offer that `document` makes against `installedVersion`, or nothing.
std::optional<UpdateOffer> updateOfferFrom(const packages::Json& document,
                                           std::string_view installedVersion);

// The address of the version document on `host` (HTTPS, default port).
std::string versionDocumentUrl(std::string_view host);

}  // namespace tovela::app
