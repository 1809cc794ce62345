#include "tests/support/tls_files.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/subprocess.h"

namespace {

constexpr int kOpensslTimeoutMs = 30000;
constexpr const char* kDays = "3650";

// The extensions of each kind of certificate, so that the system's openssl.cnf plays no part.
constexpr const char* kOpensslConfig = R"([req]
distinguished_name = subject
prompt = no
[subject]
CN = Pellorin test
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[client]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

void RunOpenssl(std::vector<std::string> args) {
  args.insert(args.begin(), "openssl");
  Subprocess openssl(args);
  if (!openssl.Started()) throw std::runtime_error("TlsFiles: cannot run openssl");
  const int status = openssl.CloseAndWait(kOpensslTimeoutMs);
  if (status != 0) {
    std::string command;
    for (const std::string& arg : args) command += arg + " ";
    throw std::runtime_error("TlsFiles: " + command + "exited with " + std::to_string(status) +
                             ": " + openssl.Rest(Subprocess::Stream::kErr));
  }
}

// The subjectAltName of `host`: an address as IP, anything else as DNS.
std::string AltName(const std::string& host) {
  unsigned char address[16];
  const bool is_address = inet_pton(AF_INET, host.c_str(), address) == 1 ||
                          inet_pton(AF_INET6, host.c_str(), address) == 1;
  return std::string("subjectAltName=") + (is_address ? "IP:" : "DNS:") + host;
}

}  // namespace

TlsFiles::TlsFiles(const std::string& host) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellorin-tls-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("TlsFiles: mkdtemp failed");
  dir_ = pattern;
  const std::string config = Write("openssl.cnf", kOpensslConfig);
  const std::vector<std::string> new_ec_key = {"-newkey", "ec", "-pkeyopt",
                                               "ec_paramgen_curve:P-256", "-noenc"};
  // A self-signed CA, and a certificate of the `extensions` kind signed by one.
  const auto make_ca = [&](const std::string& name, const std::string& subject) {
    std::vector<std::string> args = {"req", "-x509", "-config", config, "-extensions", "ca"};
    args.insert(args.end(), new_ec_key.begin(), new_ec_key.end());
    args.insert(args.end(), {"-keyout", Path(name + "-key.pem"), "-out", Path(name + ".pem"),
                             "-days", kDays, "-subj", "/CN=" + subject});
    RunOpenssl(args);
  };
  const auto make_signed = [&](const std::string& name, const std::string& ca,
                               const std::string& extensions, const std::string& subject,
                               const std::string& alt_name) {
    std::vector<std::string> args = {
        "req",      "-x509", "-config",         config,   "-extensions",
        extensions, "-CA",   Path(ca + ".pem"), "-CAkey", Path(ca + "-key.pem")};
    args.insert(args.end(), new_ec_key.begin(), new_ec_key.end());
    args.insert(args.end(), {"-keyout", Path(name + "-key.pem"), "-out", Path(name + ".pem"),
                             "-days", kDays, "-subj", "/CN=" + subject});
    if (!alt_name.empty()) args.insert(args.end(), {"-addext", alt_name});
    RunOpenssl(args);
  };
  make_ca("ca", "Pellorin test CA");
  make_signed("server", "ca", "server", host, AltName(host));
  make_signed("client", "ca", "client", "Pellorin test client", "");
  make_ca("other-ca", "Pellorin other test CA");
  make_signed("other-client", "other-ca", "client", "Pellorin other test client", "");
  RunOpenssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
              Path("stray-key.pem")});
}

TlsFiles::~TlsFiles() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TlsFiles::Path(const std::string& name) const { return dir_ + "/" + name; }

// Makes the folders of `name` when it has any.
std::string TlsFiles::Write(const std::string& name, const std::string& text) const {
  const std::string path = Path(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) throw std::runtime_error("TlsFiles: cannot write " + path);
  return path;
}

std::string BcryptHash(const std::string& password, int cost) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, setting,
                        sizeof setting))
    throw std::runtime_error("BcryptHash: crypt_gensalt_rn failed");
  const auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
  if (!hash) throw std::runtime_error("BcryptHash: crypt_rn failed");
  return hash;
}
