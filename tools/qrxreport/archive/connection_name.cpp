/*
 * Takes a PostgreSQL connection URI apart so that it, or a message quoting it, can be shown
 * without its password. One path rebuilds the URI from its pieces and leaves the password out; the
 * other collects the passwords and masks them in a given text. Both start from the same split, and
 * both return their input unchanged when the connection has neither scheme. Nothing is kept
 * between calls.
 */
#include "tools/qrxreport/archive/connection_name.h"

#include <array>
#include <string_view>
#include <vector>

namespace qrxreport {
namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"postgresql://", "postgres://"};
constexpr std::string_view kPasswordParameter = "password=";
constexpr std::string_view kHidden = "***";

struct UriParts {
  std::string scheme, user, password, rest_of_authority, path, query;
};

// 0 doubles as "not a URI". Neither scheme is a prefix of the other, so their order does not
// matter.
size_t scheme_length(const std::string& where) {
  for (std::string_view scheme : kSchemes) {
    if (where.starts_with(scheme)) return scheme.size();
  }
  return 0;
}

UriParts split(const std::string& where) {
  UriParts parts;
  const size_t start = scheme_length(where);
  parts.scheme = where.substr(0, start);
  const size_t query_at = where.find('?', start);
  // Without a '?' the length is still far past the end, and substr stops at the end of the text.
  const std::string before_query = where.substr(start, query_at - start);
  if (query_at != std::string::npos) parts.query = where.substr(query_at + 1);
  const size_t path_at = before_query.find('/');
  std::string authority = before_query.substr(0, path_at);
  if (path_at != std::string::npos) parts.path = before_query.substr(path_at);
  // The user information ends at the authority's last '@'.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string user_info = authority.substr(0, at);
    // The first colon ends the user, so a password may hold colons itself.
    const size_t colon = user_info.find(':');
    parts.user = user_info.substr(0, colon);
    if (colon != std::string::npos) parts.password = user_info.substr(colon + 1);
    authority = authority.substr(at + 1);
  }
  parts.rest_of_authority = authority;
  return parts;
}

std::vector<std::string> query_parameters(const std::string& query) {
  std::vector<std::string> parameters;
  size_t from = 0;
  // An empty query has no parameters, but "a=1&" gives "a=1" and an empty one: `from` may equal
  // the size.
  while (from <= query.size() && !query.empty()) {
    const size_t amp = query.find('&', from);
    parameters.push_back(query.substr(from, amp - from));
    if (amp == std::string::npos) break;
    from = amp + 1;
  }
  return parameters;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2F" becomes 2 * 16 + 15 = 47, a slash; a '%' without two hex digits after it is kept as it
// stands.
std::string percent_decoded(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '%' && k + 2 < text.size() && hex_value(text[k + 1]) >= 0 &&
        hex_value(text[k + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[k + 1]) * 16 + hex_value(text[k + 2]));
      k += 2;
    } else {
      out += text[k];
    }
  }
  return out;
}

// Every password the URI holds: in its user information and in password= parameters.
std::vector<std::string> passwords_of(const std::string& where) {
  const UriParts parts = split(where);
  std::vector<std::string> passwords;
  if (!parts.password.empty()) passwords.push_back(parts.password);
  for (const std::string& p : query_parameters(parts.query)) {
    if (p.starts_with(kPasswordParameter) && p.size() > kPasswordParameter.size()) {
      passwords.push_back(p.substr(kPasswordParameter.size()));
    }
  }
  return passwords;
}

void replace_all(std::string* text, const std::string& word) {
  // An empty word would match at every position. The search goes on behind the inserted mask,
  // since a password of "*" would otherwise be found in it without end.
  if (word.empty()) return;
  for (size_t at = text->find(word); at != std::string::npos;
       at = text->find(word, at + kHidden.size())) {
    text->replace(at, word.size(), kHidden);
  }
}

}  // namespace

bool is_postgres_uri(const std::string& where) {
  return scheme_length(where) != 0;
}

std::string shown_connection(const std::string& where) {
  if (!is_postgres_uri(where)) return where;
  const UriParts parts = split(where);
  std::string shown = parts.scheme;
  if (!parts.user.empty()) shown += parts.user + "@";
  shown += parts.rest_of_authority + parts.path;
  std::string query;
  for (const std::string& p : query_parameters(parts.query)) {
    if (p.starts_with(kPasswordParameter)) continue;
    // The "?" goes to the first parameter kept, not the first read: "?password=p&a=1" becomes
    // "?a=1".
    query += (query.empty() ? "?" : "&") + p;
  }
  return shown + query;
}

std::string without_password(const std::string& text, const std::string& where) {
  if (!is_postgres_uri(where)) return text;
  std::string out = text;
  for (const std::string& password : passwords_of(where)) {
    // A message may quote the password as the URI spells it or decoded, so both forms are masked.
    replace_all(&out, password);
    replace_all(&out, percent_decoded(password));
  }
  return out;
}

}  // namespace qrxreport
