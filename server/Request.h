#pragma once
// One incoming request as the handlers see it: fields in the order they were sent.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pibo::server {

struct FormField {
  std::string name;
  std::string value;
  std::string filename;     // multipart parts only
  std::string contentType;  // multipart parts only
  bool isFile = false;      // a multipart part that carried a file name or a binary type
};

using NameValues = std::vector<std::pair<std::string, std::string>>;

class Request {
 public:
  std::string method;
  std::string path;               // decoded path without the query
  std::string target;             // as received
  NameValues query;               // decoded, in order
  NameValues headers;             // in order
  std::vector<FormField> fields;  // body fields (URL-encoded or multipart), in order
  std::string body;               // raw body for everything that is not a form
  std::string contentType;
  std::string remoteAddr;
  int remotePort = -1;
  int localPort = -1;
  bool isForm = false;

  // Last value of a query or body field (body wins); nullopt when absent.
  std::optional<std::string> field(const std::string& name) const;
  std::string fieldOr(const std::string& name, const std::string& fallback) const;
  const FormField* part(const std::string& name) const;  // last body field of that name
  std::string header(const std::string& name) const;     // case-insensitive, empty if absent
  bool fromLoopback() const;

  // Decodes %XX and (when plusIsSpace) '+'; malformed escapes are kept literally.
  static std::string urlDecode(const std::string& s, bool plusIsSpace);
  static NameValues parseUrlEncoded(const std::string& s);
};

}  // namespace pibo::server
