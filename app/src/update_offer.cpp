/*
 * Applies the update rules: decodeVersionDocument bounds nesting while parsing, updateOfferFrom
 * reads both members through versionDocumentText, and keeps them only when the rules of the header
 * hold. With "1.0.0" installed, a "1.0.0" document gives nothing, and so does "1.0.1" with an
 * empty "apk_url".
 */
#include "update_offer.h"

namespace tovela::app {

packages::Json decodeVersionDocument(const std::string& text) {
  return packages::decodeJson(text, kVersionDocumentMaxDepth);
}

std::string versionDocumentText(const packages::Json& document, const std::string& key) {
  if (!document.is_object()) throw VersionDocumentError("the version document is not an object");
  auto member = document.find(key);
  // A missing key reads as the empty text, which updateOfferFrom then rejects.
  if (member == document.end()) return {};
  return packages::jsonText(*member);
}

std::optional<UpdateOffer> updateOfferFrom(const packages::Json& document,
                                           std::string_view installedVersion) {
  UpdateOffer offer{versionDocumentText(document, "version"),
                    versionDocumentText(document, "apk_url")};
  if (offer.version.empty() || offer.version == installedVersion || offer.downloadUrl.empty()) {
    return std::nullopt;
  }
  return offer;
}

std::string versionDocumentUrl(std::string_view host) {
  return "https://" + std::string(host) + std::string(kVersionDocumentPath);
}

}  // namespace tovela::app
