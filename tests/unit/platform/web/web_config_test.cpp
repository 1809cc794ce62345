// The web configuration file: every fault the station must refuse to start with, named with the
// file; what the good files yield; paths relative to the file; and the bcrypt check of passwords.
#include "platform/web/web_config.h"

#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/subprocess.h"
#include "tests/support/tls_files.h"

namespace {

// bcrypt's published test vector: "U*U" hashed at cost 5, in each of the accepted forms.
constexpr const char* kHash2a = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
constexpr const char* kHash2b = "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
constexpr const char* kHash2y = "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
constexpr const char* kHashPassword = "U*U";
// "secret" by other crypt methods (mkpasswd -m md5crypt -S saltsalt; -m descrypt -S ab).
constexpr const char* kMd5Crypt = "$1$saltsalt$9xy1btjgzLYfb7hivXtC//";
constexpr const char* kDesCrypt = "abNANd1rDfiNc";
constexpr const char* kSha512Crypt =
    "$6$saltsaltsalt$PMWE8DTlam1JU37Piyk43bHcMxTJq6sgu5DKB0/tGPjanN35jcY68QkpDfPFUGPWX5uCxIQkSPzMm"
    "qEiVNgts.";

constexpr const char* kPriorities12To13 = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces each "{dir}/" of `text` with the folder of the test's files.
std::string WithDir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find("{dir}/")) != std::string::npos;) text.replace(at, 6, dir);
  return text;
}

class WebConfigTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new TlsFiles();
    files_->Write("not-pem.txt", "hello\n");
    files_->Write("empty.pem", "");
    files_->Write("broken-cert.pem",
                  "-----BEGIN CERTIFICATE-----\nAAAA!!!!\n-----END CERTIFICATE-----\n");
    files_->Write("broken-key.pem",
                  "-----BEGIN PRIVATE KEY-----\nMAo=\n-----END PRIVATE KEY-----\n");
    Subprocess openssl({"openssl", "pkey", "-in", files_->Path("server-key.pem"), "-aes256",
                        "-passout", "pass:secret", "-out", files_->Path("encrypted-key.pem")});
    ASSERT_EQ(openssl.CloseAndWait(30000), 0) << openssl.Rest(Subprocess::Stream::kErr);
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }

  // Writes `yaml` to the file `name` of the folder and loads it; the error, empty when loaded.
  static std::string Load(const std::string& name, const std::string& yaml,
                          web::WebConfig* config) {
    std::string error;
    if (!web::LoadWebConfig(files_->Write(name, yaml), config, &error) && error.empty())
      return "(failed without saying why)";
    return error;
  }

  static TlsFiles* files_;
};
TlsFiles* WebConfigTest::files_ = nullptr;

// TLS with the server's certificate, given relative to the configuration file.
constexpr const char* kTls =
    "tls_server_config:\n  cert_file: server.pem\n  key_file: server-key.pem\n";

struct BadConfig {
  const char* name;
  std::string yaml;
  const char* fault;  // what the message must hold after "FILE: "; "{dir}/" is the files' folder
};

std::string Tls(const std::string& more) { return kTls + more; }
std::string TlsWith(const std::string& cert, const std::string& key, const std::string& more = "") {
  return "tls_server_config:\n  cert_file: " + cert + "\n  key_file: " + key + "\n" + more;
}
std::string User(const std::string& name, const std::string& hash) {
  return "basic_auth_users:\n  " + name + ": " + hash + "\n";
}

const BadConfig kBadConfigs[] = {
    // The YAML itself.
    {"unclosed_list", "tls_server_config:\n  cert_file: [server.pem\n", "malformed YAML"},
    {"bad_indent", "basic_auth_users:\n  alice: a\n bob: b\n",
     "line 3, column 2: malformed YAML: end of map not found"},
    {"two_documents", "{}\n---\n{}\n", "line 3: holds more than one YAML document"},
    {"top_list", "- tls_server_config\n", "the top level is a list, not a mapping"},
    {"top_string", "tls\n", "the top level is a string, not a mapping"},
    {"key_not_string", "? [a, b]\n: c\n", "line 1: a key is a list, not a string"},
    // Keys unknown, unsupported or given twice.
    {"unknown_top", "tls_config:\n  cert_file: server.pem\n", "line 1: unknown key \"tls_config\""},
    {"unknown_tls", Tls("  ca_file: ca.pem\n"),
     "line 4: unknown key \"ca_file\" in tls_server_config"},
    {"unknown_quoted", "\"tls\\nconfig\": {}\n", "unknown key \"tls\\x0aconfig\""},
    {"http_server_config", "http_server_config:\n  http2: false\n",
     "line 1: http_server_config is not supported"},
    {"rate_limit", "rate_limit:\n  interval: 1s\n  burst: 5\n", "rate_limit is not supported"},
    {"cipher_suites", Tls("  cipher_suites: [TLS_AES_128_GCM_SHA256]\n"),
     "line 4: tls_server_config.cipher_suites is not supported"},
    {"curve_preferences", Tls("  curve_preferences: [X25519]\n"),
     "tls_server_config.curve_preferences is not supported"},
    {"prefer_server_cipher_suites", Tls("  prefer_server_cipher_suites: true\n"),
     "tls_server_config.prefer_server_cipher_suites is not supported"},
    {"client_allowed_sans", Tls("  client_allowed_sans: [client.example]\n"),
     "tls_server_config.client_allowed_sans is not supported"},
    {"inline_cert", "tls_server_config:\n  cert: |\n    -----BEGIN CERTIFICATE-----\n",
     "tls_server_config.cert is not supported: give the certificate's file as cert_file"},
    {"inline_key", "tls_server_config:\n  key: secret\n", "tls_server_config.key is not supported"},
    {"inline_client_ca", Tls("  client_ca: secret\n"),
     "tls_server_config.client_ca is not supported"},
    {"twice_top", "basic_auth_users: {}\nbasic_auth_users: {}\n",
     "line 2: basic_auth_users is given twice"},
    {"twice_tls", Tls("  cert_file: ca.pem\n"),
     "line 4: tls_server_config.cert_file is given twice"},
    {"twice_user",
     std::string("basic_auth_users:\n  alice: ") + kHash2b + "\n  alice: " + kHash2b + "\n",
     "line 3: user \"alice\" is given twice"},
    // Values of the wrong type.
    {"tls_string", "tls_server_config: yes\n",
     "line 1: tls_server_config must be a mapping, not a string"},
    {"tls_list", "tls_server_config: [server.pem]\n",
     "tls_server_config must be a mapping, not a list"},
    {"users_list", "basic_auth_users: [alice]\n", "basic_auth_users must be a mapping, not a list"},
    {"users_string", "basic_auth_users: alice\n",
     "basic_auth_users must be a mapping, not a string"},
    {"cert_file_list", TlsWith("[server.pem]", "server-key.pem"),
     "line 2: tls_server_config.cert_file must be a string, not a list"},
    {"key_file_mapping", TlsWith("server.pem", "{a: b}"),
     "tls_server_config.key_file must be a string, not a mapping"},
    {"min_version_list", Tls("  min_version: [TLS12]\n"),
     "tls_server_config.min_version must be a string, not a list"},
    {"hash_mapping", "basic_auth_users:\n  alice: {a: b}\n",
     "line 2: the password hash of user \"alice\" must be a string, not a mapping"},
    {"user_list", "basic_auth_users:\n  ? [alice]\n  : x\n",
     "a user name in basic_auth_users is a list, not a string"},
    // TLS without a certificate or key.
    {"tls_empty_mapping", "tls_server_config: {}\n", "tls_server_config has no cert_file"},
    {"tls_null", "tls_server_config:\n", "tls_server_config has no cert_file"},
    {"no_cert_file", "tls_server_config:\n  key_file: server-key.pem\n",
     "tls_server_config has no cert_file"},
    {"no_key_file", "tls_server_config:\n  cert_file: server.pem\n",
     "tls_server_config has no key_file"},
    {"cert_file_empty", TlsWith("\"\"", "server-key.pem"),
     "line 2: tls_server_config.cert_file is empty"},
    {"key_file_null", TlsWith("server.pem", ""), "tls_server_config.key_file is empty"},
    // The certificate and its key.
    {"cert_missing", TlsWith("missing.pem", "server-key.pem"),
     "cert_file {dir}/missing.pem: No such file or directory"},
    {"cert_directory", TlsWith(".", "server-key.pem"), "cert_file {dir}/.: Is a directory"},
    {"cert_name_with_newline", TlsWith("\"new\\nline.pem\"", "server-key.pem"),
     "cert_file {dir}/new\\x0aline.pem: No such file or directory"},
    {"cert_endless", TlsWith("/dev/zero", "server-key.pem"),
     "cert_file /dev/zero is larger than 4 MiB"},
    {"cert_not_pem", TlsWith("not-pem.txt", "server-key.pem"),
     "cert_file {dir}/not-pem.txt holds no PEM certificate"},
    {"cert_empty_file", TlsWith("empty.pem", "server-key.pem"),
     "cert_file {dir}/empty.pem holds no PEM certificate"},
    {"cert_is_key", TlsWith("server-key.pem", "server-key.pem"),
     "cert_file {dir}/server-key.pem holds no PEM certificate"},
    {"cert_broken", TlsWith("broken-cert.pem", "server-key.pem"),
     "cert_file {dir}/broken-cert.pem: a certificate in it cannot be read: "},
    {"key_missing", TlsWith("server.pem", "missing-key.pem"),
     "key_file {dir}/missing-key.pem: No such file or directory"},
    {"key_is_cert", TlsWith("server.pem", "server.pem"),
     "key_file {dir}/server.pem holds no PEM private key"},
    {"key_not_pem", TlsWith("server.pem", "not-pem.txt"),
     "key_file {dir}/not-pem.txt holds no PEM private key"},
    {"key_broken", TlsWith("server.pem", "broken-key.pem"),
     "key_file {dir}/broken-key.pem: its private key cannot be read: "},
    {"key_encrypted", TlsWith("server.pem", "encrypted-key.pem"),
     "key_file {dir}/encrypted-key.pem is encrypted with a passphrase, which is not supported"},
    {"key_stray", TlsWith("server.pem", "stray-key.pem"),
     "key_file {dir}/stray-key.pem does not match the certificate of cert_file {dir}/server.pem"},
    {"key_of_client", TlsWith("server.pem", "client-key.pem"),
     "key_file {dir}/client-key.pem does not match"},
    {"key_of_ca", TlsWith("server.pem", "ca-key.pem"), "key_file {dir}/ca-key.pem does not match"},
    // The clients' CA and the policy.
    {"ca_missing", Tls("  client_ca_file: missing-ca.pem\n"),
     "client_ca_file {dir}/missing-ca.pem: No such file or directory"},
    {"ca_is_key", Tls("  client_ca_file: ca-key.pem\n"),
     "client_ca_file {dir}/ca-key.pem holds no PEM certificate"},
    {"ca_empty_file", Tls("  client_ca_file: empty.pem\n"),
     "client_ca_file {dir}/empty.pem holds no PEM certificate"},
    {"ca_broken", Tls("  client_ca_file: broken-cert.pem\n"),
     "client_ca_file {dir}/broken-cert.pem: a certificate in it cannot be read"},
    {"ca_empty", Tls("  client_ca_file: ''\n"),
     "line 4: tls_server_config.client_ca_file is empty"},
    {"auth_unknown", Tls("  client_auth_type: Sometimes\n"),
     "line 4: unknown client_auth_type \"Sometimes\" (one of NoClientCert, RequestClientCert, "
     "RequireAnyClientCert, VerifyClientCertIfGiven or RequireAndVerifyClientCert)"},
    {"auth_lower_case", Tls("  client_auth_type: requireandverifyclientcert\n"),
     "unknown client_auth_type \"requireandverifyclientcert\""},
    {"auth_empty", Tls("  client_auth_type:\n"), "tls_server_config.client_auth_type is empty"},
    {"verify_if_given_without_ca", Tls("  client_auth_type: VerifyClientCertIfGiven\n"),
     "client_auth_type VerifyClientCertIfGiven verifies client certificates against a "
     "client_ca_file, and none is given"},
    {"require_and_verify_without_ca", Tls("  client_auth_type: RequireAndVerifyClientCert\n"),
     "client_auth_type RequireAndVerifyClientCert verifies client certificates against a "
     "client_ca_file, and none is given"},
    {"ca_with_no_client_cert", Tls("  client_ca_file: ca.pem\n  client_auth_type: NoClientCert\n"),
     "client_ca_file is given but client_auth_type NoClientCert asks for no client certificate"},
    // TLS versions.
    {"min_unknown", Tls("  min_version: TLS14\n"),
     "line 4: unknown min_version \"TLS14\" (one of TLS10, TLS11, TLS12 or TLS13)"},
    {"max_unknown", Tls("  max_version: \"1.3\"\n"), "unknown max_version \"1.3\""},
    {"min_number", Tls("  min_version: 12\n"), "unknown min_version \"12\""},
    {"min_above_max", Tls("  min_version: TLS13\n  max_version: TLS12\n"),
     "min_version TLS13 is above max_version TLS12"},
    {"max_below_default_min", Tls("  max_version: TLS11\n"),
     "min_version TLS12 is above max_version TLS11"},
    // Users.
    {"user_md5_crypt", User("alice", kMd5Crypt),
     "line 2: the password hash of user \"alice\" is not bcrypt: it does not begin with $2a$, $2b$ "
     "or $2y$"},
    {"user_des_crypt", User("alice", kDesCrypt), "is not bcrypt"},
    {"user_sha512_crypt", User("alice", kSha512Crypt), "is not bcrypt"},
    {"user_plain_password", User("alice", "secret"), "user \"alice\" is not bcrypt"},
    {"user_2x", User("alice", "$2x$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"),
     "does not begin with $2a$, $2b$ or $2y$"},
    {"user_cost_3", User("alice", "$2b$03$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"),
     "has cost 3, outside 4 to 31"},
    {"user_cost_32", User("alice", "$2b$32$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"),
     "has cost 32, outside 4 to 31"},
    {"user_no_cost", User("alice", "$2b$x5$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"),
     "has no two-digit cost after its prefix"},
    {"user_truncated", User("alice", "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOe"),
     "has 59 characters, not 60"},
    {"user_long", User("alice", "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeWW"),
     "has 61 characters, not 60"},
    {"user_bad_character",
     User("alice", "'$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOe*'"),
     "holds a character that bcrypt does not use"},
    {"user_no_hash", "basic_auth_users:\n  alice:\n",
     "line 2: user \"alice\" has no password hash"},
    {"user_empty_name", User("\"\"", kHash2b), "line 2: basic_auth_users has an empty user name"},
    {"user_null_name", User("~", kHash2b), "basic_auth_users has an empty user name"},
    {"user_colon", User("\"ali:ce\"", kHash2b),
     "user \"ali:ce\" has a colon in its name, which basic authentication cannot carry"},
};

class BadWebConfigTest : public WebConfigTest, public ::testing::WithParamInterface<BadConfig> {};

TEST_P(BadWebConfigTest, IsRefusedWithOneLineNamingTheFileAndTheFault) {
  const BadConfig& bad = GetParam();
  const std::string file = files_->Path(std::string("bad-") + bad.name + ".yml");
  web::WebConfig config;
  config.users["kept"] = kHash2b;
  const std::string error = Load(std::string("bad-") + bad.name + ".yml", bad.yaml, &config);
  ASSERT_FALSE(error.empty()) << "loaded:\n" << bad.yaml;
  EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(WithDir(bad.fault, files_->Path(""))), std::string::npos)
      << error << "\nshould hold: " << WithDir(bad.fault, files_->Path(""));
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // Nothing half-read is handed back.
  EXPECT_FALSE(config.tls);
  ASSERT_EQ(config.users.size(), 1u);
  EXPECT_EQ(config.users.begin()->first, "kept");
}

INSTANTIATE_TEST_SUITE_P(Faults, BadWebConfigTest, ::testing::ValuesIn(kBadConfigs),
                         [](const ::testing::TestParamInfo<BadConfig>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(WebConfigTest, AMissingFileIsNamedWithTheSystemsWords) {
  const std::string file = files_->Path("no-such-web.yml");
  web::WebConfig config;
  std::string error;
  ASSERT_FALSE(web::LoadWebConfig(file, &config, &error));
  EXPECT_EQ(error, file + ": No such file or directory");
}

TEST_F(WebConfigTest, AFolderIsNotAFile) {
  web::WebConfig config;
  std::string error;
  ASSERT_FALSE(web::LoadWebConfig(files_->Path("."), &config, &error));
  EXPECT_EQ(error, files_->Path(".") + ": Is a directory");
}

TEST_F(WebConfigTest, AnEndlessFileIsNotReadToItsEnd) {
  web::WebConfig config;
  std::string error;
  ASSERT_FALSE(web::LoadWebConfig("/dev/zero", &config, &error));
  EXPECT_EQ(error, "/dev/zero: is larger than 4 MiB");
}

TEST_F(WebConfigTest, AnUnreadableFileIsNamedWithTheSystemsWords) {
  const std::string file = files_->Write("unreadable.yml", "{}\n");
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  std::ifstream probe(file);
  if (probe.is_open()) GTEST_SKIP() << "this user reads a file of mode 000 (root)";
  web::WebConfig config;
  std::string error;
  ASSERT_FALSE(web::LoadWebConfig(file, &config, &error));
  EXPECT_EQ(error, file + ": Permission denied");
}

TEST_F(WebConfigTest, AnEmptyFileOrMappingIsPlainHttpWithoutAuthentication) {
  for (const char* yaml :
       {"", "{}\n", "# nothing yet\n", "---\n", "basic_auth_users:\n", "basic_auth_users: {}\n"}) {
    SCOPED_TRACE(yaml);
    web::WebConfig config;
    EXPECT_EQ(Load("empty.yml", yaml, &config), "");
    EXPECT_FALSE(config.tls);
    EXPECT_TRUE(config.users.empty());
  }
}

TEST_F(WebConfigTest, TlsAloneYieldsTheFilesAndTheDefaultVersions) {
  web::WebConfig config;
  ASSERT_EQ(Load("tls.yml", kTls, &config), "");
  ASSERT_TRUE(config.tls);
  EXPECT_EQ(config.tls->cert_pem, ReadFile(files_->Path("server.pem")));
  EXPECT_EQ(config.tls->key_pem, ReadFile(files_->Path("server-key.pem")));
  EXPECT_NE(config.tls->cert_pem.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
  EXPECT_EQ(config.tls->client_ca_pem, "");
  EXPECT_EQ(config.tls->client_auth, web::ClientAuth::kNone);
  EXPECT_EQ(config.tls->priorities, kPriorities12To13);
  EXPECT_TRUE(config.users.empty());
}

TEST_F(WebConfigTest, NoClientCertIsTheDefaultWithoutACa) {
  web::WebConfig config;
  ASSERT_EQ(Load("no-client-cert.yml", Tls("  client_auth_type: NoClientCert\n"), &config), "");
  ASSERT_TRUE(config.tls);
  EXPECT_EQ(config.tls->client_auth, web::ClientAuth::kNone);
}

struct ClientAuthCase {
  const char* type;  // nullptr: not given
  bool with_ca;
  web::ClientAuth expected;
};

TEST_F(WebConfigTest, EachClientAuthTypeIsYielded) {
  const ClientAuthCase cases[] = {
      {nullptr, true, web::ClientAuth::kRequireAndVerify},
      {"RequestClientCert", true, web::ClientAuth::kRequest},
      {"RequestClientCert", false, web::ClientAuth::kRequest},
      {"RequireAnyClientCert", true, web::ClientAuth::kRequireAny},
      {"RequireAnyClientCert", false, web::ClientAuth::kRequireAny},
      {"RequireClientCert", false, web::ClientAuth::kRequireAny},  // its exporters' former name
      {"VerifyClientCertIfGiven", true, web::ClientAuth::kVerifyIfGiven},
      {"RequireAndVerifyClientCert", true, web::ClientAuth::kRequireAndVerify},
  };
  const std::string ca_pem = ReadFile(files_->Path("ca.pem"));
  for (const ClientAuthCase& c : cases) {
    std::string more;
    if (c.with_ca) more += "  client_ca_file: ca.pem\n";
    if (c.type) more += std::string("  client_auth_type: ") + c.type + "\n";
    SCOPED_TRACE(more);
    web::WebConfig config;
    ASSERT_EQ(Load("client-auth.yml", Tls(more), &config), "");
    ASSERT_TRUE(config.tls);
    EXPECT_EQ(config.tls->client_auth, c.expected);
    EXPECT_EQ(config.tls->client_ca_pem, c.with_ca ? ca_pem : "");
    EXPECT_EQ(config.tls->cert_pem, ReadFile(files_->Path("server.pem")));
  }
}

TEST_F(WebConfigTest, ACertificateFileMayHoldTheChain) {
  const std::string chain = files_->Write(
      "chain.pem", ReadFile(files_->Path("server.pem")) + ReadFile(files_->Path("ca.pem")));
  web::WebConfig config;
  ASSERT_EQ(Load("chain.yml", TlsWith("chain.pem", "server-key.pem"), &config), "");
  ASSERT_TRUE(config.tls);
  EXPECT_EQ(config.tls->cert_pem, ReadFile(chain));
}

TEST_F(WebConfigTest, ABundleOfCasIsTrusted) {
  const std::string bundle = files_->Write(
      "bundle.pem", ReadFile(files_->Path("ca.pem")) + ReadFile(files_->Path("other-ca.pem")));
  web::WebConfig config;
  ASSERT_EQ(Load("bundle.yml", Tls("  client_ca_file: " + bundle + "\n"), &config), "");
  ASSERT_TRUE(config.tls);
  EXPECT_EQ(config.tls->client_ca_pem, ReadFile(bundle));
}

TEST_F(WebConfigTest, MinAndMaxVersionChooseThePriorities) {
  const struct {
    const char* more;
    const char* priorities;
  } cases[] = {
      {"", kPriorities12To13},
      {"  min_version: TLS12\n  max_version: TLS13\n", kPriorities12To13},
      {"  min_version: TLS13\n", "NORMAL:-VERS-ALL:+VERS-TLS1.3"},
      {"  max_version: TLS12\n", "NORMAL:-VERS-ALL:+VERS-TLS1.2"},
      {"  min_version: TLS10\n",
       "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:+VERS-TLS1.1:+VERS-TLS1.0"},
      {"  min_version: TLS10\n  max_version: TLS11\n",
       "NORMAL:-VERS-ALL:+VERS-TLS1.1:+VERS-TLS1.0"},
      {"  min_version: \"TLS11\"\n  max_version: TLS11\n", "NORMAL:-VERS-ALL:+VERS-TLS1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.more);
    web::WebConfig config;
    ASSERT_EQ(Load("versions.yml", Tls(c.more), &config), "");
    ASSERT_TRUE(config.tls);
    EXPECT_EQ(config.tls->priorities, c.priorities);
  }
}

TEST_F(WebConfigTest, UsersAloneAreYieldedWithoutTls) {
  const std::string alice = BcryptHash("alice's password");
  web::WebConfig config;
  ASSERT_EQ(Load("users.yml",
                 "basic_auth_users:\n  alice: " + alice + "\n  bob: '" + kHash2a +
                     "'\n  \"carol smith\": \"" + kHash2y + "\"\n  42: " + kHash2b + "\n",
                 &config),
            "");
  EXPECT_FALSE(config.tls);
  const std::map<std::string, std::string> expected = {
      {"alice", alice}, {"bob", kHash2a}, {"carol smith", kHash2y}, {"42", kHash2b}};
  EXPECT_EQ(config.users, expected);
  EXPECT_TRUE(web::BcryptMatches(config.users["alice"], "alice's password"));
}

TEST_F(WebConfigTest, TlsClientCaAndUsersTogether) {
  web::WebConfig config;
  ASSERT_EQ(
      Load("all.yml",
           std::string("# The station's endpoint\n") +
               Tls("  client_ca_file: ca.pem\n  client_auth_type: RequireAndVerifyClientCert\n"
                   "  min_version: TLS13\n") +
               User("prometheus", kHash2b),
           &config),
      "");
  ASSERT_TRUE(config.tls);
  EXPECT_EQ(config.tls->client_auth, web::ClientAuth::kRequireAndVerify);
  EXPECT_EQ(config.tls->client_ca_pem, ReadFile(files_->Path("ca.pem")));
  EXPECT_EQ(config.tls->priorities, "NORMAL:-VERS-ALL:+VERS-TLS1.3");
  EXPECT_EQ(config.users.size(), 1u);
  EXPECT_EQ(config.users["prometheus"], kHash2b);
}

TEST_F(WebConfigTest, RelativePathsAreTakenFromTheFilesFolder) {
  // The file in a folder below the certificates, named by its absolute path.
  web::WebConfig config;
  ASSERT_EQ(
      Load("conf/web.yml",
           TlsWith("../server.pem", "../server-key.pem", "  client_ca_file: ../ca.pem\n"), &config),
      "");
  ASSERT_TRUE(config.tls);
  EXPECT_EQ(config.tls->cert_pem, ReadFile(files_->Path("server.pem")));
  EXPECT_EQ(config.tls->client_ca_pem, ReadFile(files_->Path("ca.pem")));

  // Paths relative to the working folder are not: "server.pem" is not in conf/.
  std::string error;
  files_->Write("conf/cwd.yml", kTls);
  ASSERT_FALSE(web::LoadWebConfig(files_->Path("conf/cwd.yml"), &config, &error));
  EXPECT_NE(error.find("cert_file " + files_->Path("conf/server.pem") + ": No such file"),
            std::string::npos)
      << error;

  // The file named by a relative path: its folder is relative to the working folder too.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(files_->Path("conf"));
  error.clear();
  const bool loaded = web::LoadWebConfig("web.yml", &config, &error);
  const bool loaded_below = web::LoadWebConfig("../conf/web.yml", &config, &error);
  std::filesystem::current_path(before);
  EXPECT_TRUE(loaded) << error;
  EXPECT_TRUE(loaded_below) << error;

  // Absolute paths are taken as they are.
  ASSERT_EQ(Load("conf/absolute.yml",
                 TlsWith(files_->Path("server.pem"), files_->Path("server-key.pem")), &config),
            "");
  EXPECT_EQ(config.tls->key_pem, ReadFile(files_->Path("server-key.pem")));
}

// The example of the manual page and README, as an administrator writes it.
// The example the package ships loads as it stands once the files it names are there (its key
// where systemd hands the credential over, here in the test's folder), and its password is the
// one its comment gives.
TEST_F(WebConfigTest, TheShippedExampleLoads) {
  std::ifstream in(PELLORIN_WEB_CONFIG_EXAMPLE);
  std::stringstream example;
  example << in.rdbuf();
  std::string text = example.str();
  const std::string credential = "/run/credentials/pellorin.service/web.key";
  const auto at = text.find(credential);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, credential.size(), files_->Path("server-key.pem"));
  files_->Write("web.crt", [&] {
    std::ifstream cert(files_->Path("server.pem"));
    std::stringstream pem;
    pem << cert.rdbuf();
    return pem.str();
  }());
  web::WebConfig config;
  ASSERT_EQ(Load("web-config.yml", text, &config), "");
  ASSERT_TRUE(config.tls);
  EXPECT_EQ(config.tls->client_auth, web::ClientAuth::kNone);
  EXPECT_TRUE(web::BcryptMatches(config.users.at("prometheus"), "change me"));
}

TEST(BcryptMatchesTest, TheRightPasswordMatchesAndNoOther) {
  const std::string hash = BcryptHash("correct horse");
  EXPECT_TRUE(hash.starts_with("$2b$04$")) << hash;
  EXPECT_TRUE(web::BcryptMatches(hash, "correct horse"));
  EXPECT_FALSE(web::BcryptMatches(hash, "correct horsE"));
  EXPECT_FALSE(web::BcryptMatches(hash, "correct horse "));
  EXPECT_FALSE(web::BcryptMatches(hash, "correct hors"));
  EXPECT_FALSE(web::BcryptMatches(hash, ""));
  // What follows a NUL would not be checked: such a password is refused.
  EXPECT_FALSE(web::BcryptMatches(hash, std::string("correct horse\0extra", 19)));
  EXPECT_FALSE(web::BcryptMatches(BcryptHash("correct horse"), "Correct horse"));
}

TEST(BcryptMatchesTest, TheEmptyPasswordHasAHashToo) {
  const std::string hash = BcryptHash("");
  EXPECT_TRUE(web::BcryptMatches(hash, ""));
  EXPECT_FALSE(web::BcryptMatches(hash, " "));
}

TEST(BcryptMatchesTest, The2a2bAnd2yFormsAllMatch) {
  for (const char* hash : {kHash2a, kHash2b, kHash2y}) {
    SCOPED_TRACE(hash);
    EXPECT_TRUE(web::BcryptMatches(hash, kHashPassword));
    EXPECT_FALSE(web::BcryptMatches(hash, "U*U*"));
  }
  EXPECT_TRUE(
      web::BcryptMatches("$2a$05$CCCCCCCCCCCCCCCCCCCCC.VGOzA784oUp/Z0DY336zx7pLYAy0lwK", "U*U*"));
  // As htpasswd -B and mkpasswd -m bcrypt make them, at a higher cost.
  std::string hash = BcryptHash("secret", 6);
  EXPECT_TRUE(web::BcryptMatches(hash, "secret"));
  hash.replace(0, 4, "$2y$");
  EXPECT_TRUE(web::BcryptMatches(hash, "secret"));
  hash.replace(0, 4, "$2a$");
  EXPECT_TRUE(web::BcryptMatches(hash, "secret"));
}

TEST(BcryptMatchesTest, OtherCryptMethodsAreRefusedEvenWithTheirPassword) {
  // Each is a real hash of "secret" that crypt itself would accept.
  for (const char* hash : {kMd5Crypt, kDesCrypt, kSha512Crypt}) {
    SCOPED_TRACE(hash);
    crypt_data data{};
    const char* again = crypt_rn("secret", hash, &data, sizeof data);
    ASSERT_NE(again, nullptr);
    ASSERT_STREQ(again, hash);
    EXPECT_FALSE(web::BcryptMatches(hash, "secret"));
  }
  // Nor does "$2x$" (bcrypt's flawed early form) pass, though crypt computes it.
  EXPECT_FALSE(web::BcryptMatches("$2x$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
                                  kHashPassword));
}

TEST(BcryptMatchesTest, AMalformedHashMatchesNothing) {
  const std::string hash = kHash2b;
  EXPECT_FALSE(web::BcryptMatches(hash.substr(0, 59), kHashPassword));  // truncated
  EXPECT_FALSE(web::BcryptMatches(hash.substr(0, 29), kHashPassword));  // salt alone
  EXPECT_FALSE(web::BcryptMatches(hash.substr(0, 7), kHashPassword));
  EXPECT_FALSE(web::BcryptMatches(hash + "W", kHashPassword));
  EXPECT_FALSE(web::BcryptMatches("", ""));
  EXPECT_FALSE(web::BcryptMatches("", kHashPassword));
  EXPECT_FALSE(web::BcryptMatches(kHashPassword, kHashPassword));  // a password given as its hash
  std::string changed = hash;
  changed[58] = changed[58] == 'W' ? 'X' : 'W';  // the digest's last character
  EXPECT_FALSE(web::BcryptMatches(changed, kHashPassword));
  std::string cost_3 = hash;
  cost_3.replace(4, 2, "03");
  EXPECT_FALSE(web::BcryptMatches(cost_3, kHashPassword));
  std::string bad_character = hash;
  bad_character[40] = '*';
  EXPECT_FALSE(web::BcryptMatches(bad_character, kHashPassword));
}

}  // namespace
