// E-mail addresses of accounts: their accepted form, and the one spelling under which an
// address is stored and matched. Addresses match without regard to case by Unicode simple
// case folding (not only ASCII), so "ÄLICE@x.com" and "älice@x.com" name one account.
// Plain functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tovela::backend {

// The address with every code point replaced by its simple case folding; the text must
// be valid UTF-8 (as every parsed JSON string is).
std::string foldEmailCase(std::string_view email);

// At most 254 bytes, no white space or control characters, exactly one '@' with text
// before it and a domain after it that holds a dot not at either end.
bool isValidEmail(std::string_view email);

}  // namespace tovela::backend
