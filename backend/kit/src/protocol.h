// The service's paths and answers as the client and its live queries read them.
#ifndef TOVELA_BACKEND_KIT_PROTOCOL_H_
#define TOVELA_BACKEND_KIT_PROTOCOL_H_

#include <string>
#include <vector>

#include "tovela/backend_kit/documents.h"
#include "tovela/backend_kit/error.h"

namespace tovela::backend_kit {

// One path segment with every byte outside the unreserved set as "%XX".
std::string percentEncodeSegment(const std::string& text);
std::string collectionPath(const std::string& collection);

// The error an answer's body names ({"error": {"code", "message"}}); a body that
// names none gives the code "unknown" and a message with the status.
BackendError errorFromBody(ErrorDomain domain, int status, const std::string& body);

// Errors that retrying cannot cure, so that a live query stops at them.
bool isPermanent(const std::string& code);

// The documents of a query answer or a snapshot ({"documents": [...]}); throws
// for a body of another form.
std::vector<Document> documentsFromBody(const std::string& collection, const std::string& body);

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_PROTOCOL_H_
