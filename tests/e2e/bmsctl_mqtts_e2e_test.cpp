// bmsctl monitor --mqtt over TLS: the broker's certificate checked against
// --mqtt-ca. The test makes its own CA and server certificate with the
// openssl program and skips (saying so) without it or without the broker.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/broker_fixture.h"
#include "support/sim_fixture.h"

namespace mt {
namespace {

using namespace std::chrono_literals;

// A CA and a certificate for 127.0.0.1 signed by it, in `dir`; false with
// the reason in `error`.
bool MakeCertificates(const test::TempDir& dir, const std::string& openssl, const std::string& name, std::string& error) {
  // File names carry `name`, so two sets of certificates can sit in one directory; san.cnf is
  // shared and rewritten with the same line.
  const std::string ca = dir.File(name + "-ca"), server = dir.File(name + "-server");
  // The IP subject alternative name is what lets a client that connects by address match the
  // server certificate.
  std::ofstream(dir.File("san.cnf")) << "subjectAltName=IP:127.0.0.1\n";
  // The steps are: a self-signed CA, then a key and request for the server, then that request
  // signed by the CA with the SAN extension. All certificates are valid for two days.
  const std::vector<std::vector<std::string>> steps = {
      {openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key", "-out", ca + ".pem", "-days",
       "2", "-subj", "/CN=" + name + " test CA"},
      {openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", server + ".key", "-out", server + ".csr", "-subj",
       "/CN=127.0.0.1"},
      {openssl, "x509", "-req", "-in", server + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial",
       "-out", server + ".pem", "-days", "2", "-extfile", dir.File("san.cnf")},
  };
  for (const auto& step : steps) {
    // The first failing step stops the chain and reports its openssl subcommand together with
    // stderr.
    const auto r = test::RunProcess(step, {}, 60);
    if (r.exitCode != 0) {
      error = step[1] + ": " + r.err;
      return false;
    }
  }
  return true;
}

TEST(BmsctlMqtts, ChecksTheBrokerAgainstTheGivenCa) {
  if (test::MosquittoPath().empty()) GTEST_SKIP() << "mosquitto is not installed (scripts/setup)";
  const std::string openssl = test::FindProgram("openssl");
  if (openssl.empty()) GTEST_SKIP() << "the openssl program is not installed: no test certificates";
  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(MakeCertificates(dir, openssl, "good", error)) << error;
  ASSERT_TRUE(MakeCertificates(dir, openssl, "other", error)) << error;
  test::Broker broker;
  // The TLS listener presents the certificate signed by the "good" CA, while the subscriber uses
  // the plain port.
  ASSERT_TRUE(broker.Start({"", "", dir.File("good-server.pem"), dir.File("good-server.key")})) << broker.Error();
  test::Subscriber sub(broker.Port(), "morvanetools/tls/state");  // plain listener, beside the TLS one
  ASSERT_TRUE(sub.WaitConnected(5s));
  auto board = test::StartBoard();
  const std::string url = "mqtts://127.0.0.1:" + std::to_string(broker.TlsPort());
  struct Case {
    const char* name;
    const char* ca;
    bool accepted;
  };
  // Both cases run against the same broker. Only the CA that signed its certificate is accepted;
  // the other run still exits 0 but must publish nothing.
  const Case cases[] = {
      {"the broker's CA", "good-ca.pem", true},
      {"another CA", "other-ca.pem", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = sub.Messages().size();
    const auto r = test::RunBmsctl({"--port", board->SlavePath(), "monitor", "--count", "2", "--interval-ms", "300",
                                    "--mqtt", url, "--mqtt-ca", dir.File(c.ca), "--mqtt-id", "tls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.accepted) {
      EXPECT_NE(r.err.find("MQTT: connected to mqtts://127.0.0.1:"), std::string::npos) << r.err;
      EXPECT_TRUE(sub.WaitFor("", before + 2, 5s));
    } else {
      EXPECT_NE(r.err.find("not reachable"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("MQTT: connected"), std::string::npos) << r.err;
      // The wait gives any message that did get through time to arrive before the count is
      // compared.
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(sub.Messages().size(), before) << "nothing went to a broker we could not trust";
    }
  }
}

}  // namespace
}  // namespace mt
