#include "platform/web/web_config.h"

#include <crypt.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace web {
namespace {

// The most read of any one file: a CA bundle is a few hundred KiB, a configuration a few lines.
constexpr std::size_t kMaxFileSize = 4 << 20;
constexpr std::string_view kMaxFileSizeText = "4 MiB";

// A bcrypt hash: "$2b$" and two digits of cost, "$", 22 characters of salt and 31 of digest.
constexpr std::size_t kBcryptLength = 60;
constexpr std::size_t kBcryptCostAt = 4;
constexpr std::size_t kBcryptSaltAt = 7;
constexpr int kBcryptMinCost = 4;
constexpr int kBcryptMaxCost = 31;
constexpr std::string_view kBcryptAlphabet =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// One entry of a mapping: its key's name and node (where faults of its value are placed, the
// line of a null value being the next key's), and its value.
struct Entry {
  std::string name;
  YAML::Node key;
  YAML::Node value;
};

// The file's sections and keys.
constexpr std::string_view kTlsSection = "tls_server_config";
constexpr std::string_view kUsersSection = "basic_auth_users";
constexpr std::string_view kCertFile = "cert_file";
constexpr std::string_view kKeyFile = "key_file";
constexpr std::string_view kClientCaFile = "client_ca_file";
constexpr std::string_view kClientAuthType = "client_auth_type";
constexpr std::string_view kMinVersion = "min_version";
constexpr std::string_view kMaxVersion = "max_version";

// Keys of the exporters' format that the station does not implement, with what to do instead.
struct Unsupported {
  std::string_view key;
  std::string_view instead;  // empty: nothing to suggest
};
constexpr std::array kUnsupportedTopLevel = {
    Unsupported{"http_server_config", ""},
    Unsupported{"rate_limit", ""},
};
constexpr std::array kUnsupportedTls = {
    Unsupported{"cert", "give the certificate's file as cert_file"},
    Unsupported{"key", "give the key's file as key_file"},
    Unsupported{"client_ca", "give the CA certificates' file as client_ca_file"},
    Unsupported{"cipher_suites", "min_version and max_version choose the TLS versions"},
    Unsupported{"curve_preferences", ""},
    Unsupported{"prefer_server_cipher_suites", ""},
    Unsupported{"client_allowed_sans", ""},
};

struct ClientAuthName {
  std::string_view name;
  ClientAuth value;
};
constexpr std::array kClientAuthNames = {
    ClientAuthName{"NoClientCert", ClientAuth::kNone},
    ClientAuthName{"RequestClientCert", ClientAuth::kRequest},
    ClientAuthName{"RequireAnyClientCert", ClientAuth::kRequireAny},
    ClientAuthName{"VerifyClientCertIfGiven", ClientAuth::kVerifyIfGiven},
    ClientAuthName{"RequireAndVerifyClientCert", ClientAuth::kRequireAndVerify},
    // The exporters still take the name RequireAnyClientCert had before.
    ClientAuthName{"RequireClientCert", ClientAuth::kRequireAny},
};
constexpr std::string_view kClientAuthList =
    "NoClientCert, RequestClientCert, RequireAnyClientCert, VerifyClientCertIfGiven or "
    "RequireAndVerifyClientCert";

// The TLS versions, oldest first, with GnuTLS's name of each.
struct TlsVersion {
  std::string_view name;
  std::string_view gnutls;
};
constexpr std::array kTlsVersions = {
    TlsVersion{"TLS10", "VERS-TLS1.0"},
    TlsVersion{"TLS11", "VERS-TLS1.1"},
    TlsVersion{"TLS12", "VERS-TLS1.2"},
    TlsVersion{"TLS13", "VERS-TLS1.3"},
};
constexpr std::size_t kDefaultMinVersion = 2;  // TLS12, as the exporters
constexpr std::size_t kDefaultMaxVersion = 3;  // TLS13
constexpr std::string_view kTlsVersionList = "TLS10, TLS11, TLS12 or TLS13";

// What is wrong with the file, without its name: thrown while reading, caught by LoadWebConfig.
struct Fault {
  std::string text;
};

// `text` with the control characters, which would break the message's line or hide, as \xNN;
// with `quote`, also between double quotes, with those and backslashes escaped.
std::string Printable(std::string_view text, bool quote = false) {
  std::string printable = quote ? "\"" : "";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (quote && (c == '"' || c == '\\')) {
      printable += '\\';
      printable += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      printable += "\\x";
      printable += kHex[byte >> 4];
      printable += kHex[byte & 0xF];
    } else {
      printable += c;
    }
  }
  return quote ? printable + "\"" : printable;
}

std::string Quoted(std::string_view text) { return Printable(text, true); }

// "line N: " for where `node` begins in the file, or nothing when yaml-cpp does not know.
std::string At(const YAML::Node& node) {
  const YAML::Mark mark = node.Mark();
  if (mark.is_null()) return {};
  return "line " + std::to_string(mark.line + 1) + ": ";
}

std::string_view KindOf(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return "a string";
    case YAML::NodeType::Sequence:
      return "a list";
    case YAML::NodeType::Map:
      return "a mapping";
    default:
      return "empty";
  }
}

// The name of `key` under `section` (empty at the top level), as messages give it.
std::string KeyName(std::string_view section, std::string_view key) {
  return section.empty() ? std::string(key) : std::string(section) + "." + std::string(key);
}

// The entries of the mapping `node` (the section `section`, empty at the top level), each key a
// string given once and one of `known`; keys of the exporters' format listed in `unsupported`
// are faults that say so.
template <std::size_t kUnsupportedCount>
std::vector<Entry> Entries(const YAML::Node& node, std::string_view section,
                           std::initializer_list<std::string_view> known,
                           const std::array<Unsupported, kUnsupportedCount>& unsupported) {
  std::vector<Entry> entries;
  std::set<std::string> seen;
  // yaml-cpp's iterators hand out their entries by value: each is held for the loop's body.
  for (const auto& entry : node) {
    const YAML::Node& key = entry.first;
    if (!key.IsScalar() && !key.IsNull())
      throw Fault{At(key) + "a key" + (section.empty() ? "" : " in " + std::string(section)) +
                  " is " + std::string(KindOf(key)) + ", not a string"};
    const std::string name = key.IsNull() ? std::string() : key.Scalar();
    for (const Unsupported& other : unsupported) {
      if (name != other.key) continue;
      std::string text = At(key) + KeyName(section, name) + " is not supported";
      if (!other.instead.empty()) text += ": " + std::string(other.instead);
      throw Fault{text};
    }
    bool is_known = false;
    for (const std::string_view k : known) is_known = is_known || name == k;
    if (!is_known)
      throw Fault{At(key) + "unknown key " + Quoted(name) +
                  (section.empty() ? "" : " in " + std::string(section))};
    if (!seen.insert(name).second)
      throw Fault{At(key) + KeyName(section, name) + " is given twice"};
    entries.push_back({name, key, entry.second});
  }
  return entries;
}

// The string value of `entry` of `section`: a fault when it is not a string or is empty.
std::string NonEmptyString(const Entry& entry, std::string_view section) {
  const YAML::Node& value = entry.value;
  if (value.IsNull() || (value.IsScalar() && value.Scalar().empty()))
    throw Fault{At(entry.key) + KeyName(section, entry.name) + " is empty"};
  if (!value.IsScalar())
    throw Fault{At(entry.key) + KeyName(section, entry.name) + " must be a string, not " +
                std::string(KindOf(value))};
  return value.Scalar();
}

// Reads the whole file at `path`; a fault "<what> <path>: <the system's words>" when it cannot.
std::string ReadWhole(const std::string& path, const std::string& what) {
  const std::string named = what.empty() ? std::string() : what + " " + Printable(path) + ": ";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Fault{named + std::error_code(errno, std::generic_category()).message()};
  std::string text;
  char buffer[16384];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      throw Fault{named + std::error_code(error, std::generic_category()).message()};
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileSize) {
      close(fd);
      throw Fault{(what.empty() ? std::string() : what + " " + Printable(path) + " ") +
                  "is larger than " + std::string(kMaxFileSizeText)};
    }
  }
  close(fd);
  return text;
}

// `path` as given in the file at `file`: a relative one is taken from the file's folder.
std::string Resolve(const std::string& file, const std::string& path) {
  const std::filesystem::path given(path);
  if (given.is_absolute()) return path;
  return (std::filesystem::path(file).parent_path() / given).string();
}

gnutls_datum_t Datum(const std::string& text) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
          static_cast<unsigned int>(text.size())};
}

struct CredentialsFree {
  void operator()(gnutls_certificate_credentials_t credentials) const {
    gnutls_certificate_free_credentials(credentials);
  }
};
using Credentials =
    std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, CredentialsFree>;

Credentials NewCredentials() {
  gnutls_certificate_credentials_t credentials = nullptr;
  const int result = gnutls_certificate_allocate_credentials(&credentials);
  if (result < 0) throw Fault{std::string("GnuTLS: ") + gnutls_strerror(result)};
  return Credentials(credentials);
}

// Checks that the PEM `text` holds certificates and that each can be read; faults name `what`.
void CheckCertificates(const std::string& text, const std::string& what) {
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    throw Fault{what + " holds no PEM certificate"};
  gnutls_x509_crt_t* list = nullptr;
  unsigned int count = 0;
  const gnutls_datum_t data = Datum(text);
  const int result = gnutls_x509_crt_list_import2(&list, &count, &data, GNUTLS_X509_FMT_PEM, 0);
  if (result < 0)
    throw Fault{what + ": a certificate in it cannot be read: " + gnutls_strerror(result)};
  for (unsigned int i = 0; i < count; ++i) gnutls_x509_crt_deinit(list[i]);
  gnutls_free(list);
  if (count == 0) throw Fault{what + " holds no PEM certificate"};
}

// Checks that `key` is an unencrypted PEM private key that matches the certificate `cert`, as
// the endpoint will load them.
void CheckKeyPair(const std::string& cert, const std::string& cert_what, const std::string& key,
                  const std::string& key_what) {
  CheckCertificates(cert, cert_what);
  if (key.find("-----BEGIN ") == std::string::npos ||
      key.find("PRIVATE KEY-----") == std::string::npos)
    throw Fault{key_what + " holds no PEM private key"};
  if (key.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
      key.find("Proc-Type: 4,ENCRYPTED") != std::string::npos)
    throw Fault{key_what + " is encrypted with a passphrase, which is not supported"};
  gnutls_x509_privkey_t private_key = nullptr;
  int result = gnutls_x509_privkey_init(&private_key);
  if (result < 0) throw Fault{std::string("GnuTLS: ") + gnutls_strerror(result)};
  const gnutls_datum_t key_data = Datum(key);
  result = gnutls_x509_privkey_import2(private_key, &key_data, GNUTLS_X509_FMT_PEM, nullptr, 0);
  gnutls_x509_privkey_deinit(private_key);
  if (result < 0)
    throw Fault{key_what + ": its private key cannot be read: " + gnutls_strerror(result)};

  const Credentials credentials = NewCredentials();
  const gnutls_datum_t cert_data = Datum(cert);
  result = gnutls_certificate_set_x509_key_mem2(credentials.get(), &cert_data, &key_data,
                                                GNUTLS_X509_FMT_PEM, nullptr, 0);
  if (result == GNUTLS_E_CERTIFICATE_KEY_MISMATCH)
    throw Fault{key_what + " does not match the certificate of " + cert_what};
  if (result < 0)
    throw Fault{cert_what + " and " + key_what +
                " cannot be used together: " + gnutls_strerror(result)};
}

// Checks that the PEM `text` gives the endpoint at least one CA certificate to trust.
void CheckTrust(const std::string& text, const std::string& what) {
  CheckCertificates(text, what);
  const Credentials credentials = NewCredentials();
  const gnutls_datum_t data = Datum(text);
  const int result =
      gnutls_certificate_set_x509_trust_mem(credentials.get(), &data, GNUTLS_X509_FMT_PEM);
  if (result < 0)
    throw Fault{what + ": its certificates cannot be trusted: " + gnutls_strerror(result)};
  if (result == 0) throw Fault{what + " holds no PEM certificate"};
}

std::size_t ParseVersion(const Entry& entry) {
  const std::string name = NonEmptyString(entry, kTlsSection);
  for (std::size_t i = 0; i < kTlsVersions.size(); ++i)
    if (name == kTlsVersions[i].name) return i;
  throw Fault{At(entry.key) + "unknown " + entry.name + " " + Quoted(name) + " (one of " +
              std::string(kTlsVersionList) + ")"};
}

// GnuTLS's priority string for the versions min..max (indices of kTlsVersions), newest first.
std::string Priorities(std::size_t min, std::size_t max) {
  std::string priorities = "NORMAL:-VERS-ALL";
  for (std::size_t i = max + 1; i-- > min;)
    priorities += ":+" + std::string(kTlsVersions[i].gnutls);
  gnutls_priority_t priority = nullptr;
  const char* error_at = nullptr;
  const int result = gnutls_priority_init(&priority, priorities.c_str(), &error_at);
  if (result < 0)
    throw Fault{"GnuTLS cannot offer " + std::string(kTlsVersions[min].name) + " to " +
                std::string(kTlsVersions[max].name) + ": " + gnutls_strerror(result)};
  gnutls_priority_deinit(priority);
  return priorities;
}

TlsConfig ReadTls(const Entry& tls_entry, const std::string& file) {
  const YAML::Node& section = tls_entry.value;
  if (!section.IsMap() && !section.IsNull())
    throw Fault{At(tls_entry.key) + std::string(kTlsSection) + " must be a mapping, not " +
                std::string(KindOf(section))};
  std::optional<std::string> cert_file, key_file, client_ca_file;
  std::optional<std::pair<ClientAuth, std::string>> client_auth;
  std::size_t min_version = kDefaultMinVersion, max_version = kDefaultMaxVersion;
  if (section.IsMap()) {
    for (const Entry& entry :
         Entries(section, kTlsSection,
                 {kCertFile, kKeyFile, kClientCaFile, kClientAuthType, kMinVersion, kMaxVersion},
                 kUnsupportedTls)) {
      if (entry.name == kCertFile) {
        cert_file = NonEmptyString(entry, kTlsSection);
      } else if (entry.name == kKeyFile) {
        key_file = NonEmptyString(entry, kTlsSection);
      } else if (entry.name == kClientCaFile) {
        client_ca_file = NonEmptyString(entry, kTlsSection);
      } else if (entry.name == kClientAuthType) {
        const std::string name = NonEmptyString(entry, kTlsSection);
        for (const ClientAuthName& known : kClientAuthNames)
          if (name == known.name) client_auth.emplace(known.value, name);
        if (!client_auth)
          throw Fault{At(entry.key) + "unknown client_auth_type " + Quoted(name) + " (one of " +
                      std::string(kClientAuthList) + ")"};
      } else if (entry.name == kMinVersion) {
        min_version = ParseVersion(entry);
      } else if (entry.name == kMaxVersion) {
        max_version = ParseVersion(entry);
      }
    }
  }
  if (!cert_file) throw Fault{At(tls_entry.key) + std::string(kTlsSection) + " has no cert_file"};
  if (!key_file) throw Fault{At(tls_entry.key) + std::string(kTlsSection) + " has no key_file"};
  if (min_version > max_version)
    throw Fault{"min_version " + std::string(kTlsVersions[min_version].name) +
                " is above max_version " + std::string(kTlsVersions[max_version].name)};

  TlsConfig tls;
  // A CA given without a policy verifies the clients: what a CA is given for. (The exporters
  // refuse such a file, and one that gives the CA with NoClientCert, as this does below.)
  tls.client_auth = client_auth      ? client_auth->first
                    : client_ca_file ? ClientAuth::kRequireAndVerify
                                     : ClientAuth::kNone;
  const bool verifies = tls.client_auth == ClientAuth::kVerifyIfGiven ||
                        tls.client_auth == ClientAuth::kRequireAndVerify;
  if (verifies && !client_ca_file)
    throw Fault{"client_auth_type " + client_auth->second +
                " verifies client certificates against a client_ca_file, and none is given"};
  if (client_ca_file && tls.client_auth == ClientAuth::kNone)
    throw Fault{"client_ca_file is given but client_auth_type " + client_auth->second +
                " asks for no client certificate"};
  tls.priorities = Priorities(min_version, max_version);

  const std::string cert_path = Resolve(file, *cert_file);
  const std::string key_path = Resolve(file, *key_file);
  const std::string cert_what = "cert_file " + Printable(cert_path);
  const std::string key_what = "key_file " + Printable(key_path);
  tls.cert_pem = ReadWhole(cert_path, "cert_file");
  tls.key_pem = ReadWhole(key_path, "key_file");
  CheckKeyPair(tls.cert_pem, cert_what, tls.key_pem, key_what);
  if (client_ca_file) {
    const std::string ca_path = Resolve(file, *client_ca_file);
    tls.client_ca_pem = ReadWhole(ca_path, "client_ca_file");
    CheckTrust(tls.client_ca_pem, "client_ca_file " + Printable(ca_path));
  }
  return tls;
}

// Why `hash` is not a bcrypt hash this endpoint takes, or nothing when it is one.
std::optional<std::string> BcryptFault(std::string_view hash) {
  if (!hash.starts_with("$2a$") && !hash.starts_with("$2b$") && !hash.starts_with("$2y$"))
    return "does not begin with $2a$, $2b$ or $2y$";
  if (hash.size() != kBcryptLength)
    return "has " + std::to_string(hash.size()) + " characters, not " +
           std::to_string(kBcryptLength);
  const char tens = hash[kBcryptCostAt], units = hash[kBcryptCostAt + 1];
  if (tens < '0' || tens > '9' || units < '0' || units > '9' || hash[kBcryptSaltAt - 1] != '$')
    return "has no two-digit cost after its prefix";
  const int cost = (tens - '0') * 10 + (units - '0');
  if (cost < kBcryptMinCost || cost > kBcryptMaxCost)
    return "has cost " + std::to_string(cost) + ", outside " + std::to_string(kBcryptMinCost) +
           " to " + std::to_string(kBcryptMaxCost);
  if (hash.find_first_not_of(kBcryptAlphabet, kBcryptSaltAt) != std::string_view::npos)
    return "holds a character that bcrypt does not use";
  return std::nullopt;
}

std::map<std::string, std::string> ReadUsers(const Entry& users_entry) {
  const YAML::Node& section = users_entry.value;
  std::map<std::string, std::string> users;
  if (section.IsNull()) return users;
  if (!section.IsMap())
    throw Fault{At(users_entry.key) + std::string(kUsersSection) + " must be a mapping, not " +
                std::string(KindOf(section))};
  for (const auto& entry : section) {
    const YAML::Node& key = entry.first;
    const YAML::Node& value = entry.second;
    if (!key.IsScalar() && !key.IsNull())
      throw Fault{At(key) + "a user name in basic_auth_users is " + std::string(KindOf(key)) +
                  ", not a string"};
    const std::string user = key.IsNull() ? std::string() : key.Scalar();
    if (user.empty()) throw Fault{At(key) + "basic_auth_users has an empty user name"};
    // RFC 7617 section 2: the user-id ends at the first colon.
    if (user.find(':') != std::string::npos)
      throw Fault{At(key) + "user " + Quoted(user) +
                  " has a colon in its name, which basic authentication cannot carry"};
    if (users.contains(user)) throw Fault{At(key) + "user " + Quoted(user) + " is given twice"};
    if (value.IsNull() || (value.IsScalar() && value.Scalar().empty()))
      throw Fault{At(key) + "user " + Quoted(user) + " has no password hash"};
    if (!value.IsScalar())
      throw Fault{At(key) + "the password hash of user " + Quoted(user) +
                  " must be a string, not " + std::string(KindOf(value))};
    if (const auto fault = BcryptFault(value.Scalar()))
      throw Fault{At(key) + "the password hash of user " + Quoted(user) + " is not bcrypt: it " +
                  *fault};
    users.emplace(user, value.Scalar());
  }
  return users;
}

WebConfig ReadConfig(const std::string& file) {
  const std::string text = ReadWhole(file, "");
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    std::string where;
    if (!e.mark.is_null())
      where = "line " + std::to_string(e.mark.line + 1) + ", column " +
              std::to_string(e.mark.column + 1) + ": ";
    throw Fault{where + "malformed YAML: " + e.msg};
  }
  if (documents.size() > 1) throw Fault{At(documents[1]) + "holds more than one YAML document"};
  WebConfig config;
  if (documents.empty() || documents[0].IsNull()) return config;
  const YAML::Node& top = documents[0];
  if (!top.IsMap()) throw Fault{"the top level is " + std::string(KindOf(top)) + ", not a mapping"};
  for (const Entry& entry : Entries(top, "", {kTlsSection, kUsersSection}, kUnsupportedTopLevel)) {
    if (entry.name == kTlsSection) config.tls = ReadTls(entry, file);
    if (entry.name == kUsersSection) config.users = ReadUsers(entry);
  }
  return config;
}

}  // namespace

bool LoadWebConfig(const std::string& file, WebConfig* config, std::string* error) {
  try {
    *config = ReadConfig(file);
    return true;
  } catch (const Fault& fault) {
    *error = Printable(file) + ": " + fault.text;
  } catch (const std::exception& e) {  // yaml-cpp's, or memory
    *error = Printable(file) + ": " + Printable(e.what());
  }
  return false;
}

bool BcryptMatches(const std::string& hash, const std::string& password) {
  // crypt reads a C string: a password with a NUL would be checked only up to it.
  if (BcryptFault(hash) || password.find('\0') != std::string::npos) return false;
  const auto data = std::make_unique<crypt_data>();  // zeroed, as crypt_rn asks
  const char* result = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof *data);
  bool same = false;
  if (result && std::strlen(result) == hash.size()) {
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < hash.size(); ++i)
      difference = difference |
                   (static_cast<unsigned char>(result[i]) ^ static_cast<unsigned char>(hash[i]));
    same = difference == 0;
  }
  explicit_bzero(data.get(), sizeof *data);
  return same;
}

}  // namespace web
