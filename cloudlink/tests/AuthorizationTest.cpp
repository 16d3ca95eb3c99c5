// The authorization library without a server: Digest answers against values
// computed apart from this code (RFC 7616's examples, Python's hashlib),
// hostile challenges, the credential files and their sealed values, the
// request texts, the answer's error forms, and a kill while a file is written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "cloudlink/authorization/ZephDigest.h"
#include "cloudlink/authorization/ZephProcess.h"
#include "cloudlink/authorization/ZephSystem.h"
#include "cloudlink/tests/FileProbe.h"
#include "cloudlink/tests/road/RoadServices.h"

namespace fs = std::filesystem;
using namespace libkelp;

namespace {

using fileprobe::modeOf;
using fileprobe::readAll;

// A home of the test's own: the installation key and the settings live there.
class Authorization : public ::testing::Test {
 protected:
  // The environment is set before the instance is released, so whatever the test creates next
  // finds its key and settings under the new home.
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/kelp-XXXXXX";
    root_ = ::mkdtemp(name);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ::setenv("HOME", root_.c_str(), 1);
    ZephWinZephSystem::ReleaseInstance();
  }
  void TearDown() override {
    // The instance holds settings that a test may have changed with SetSettings; released here,
    // they cannot reach the next test.
    ZephWinZephSystem::ReleaseInstance();
    fs::remove_all(root_);
  }
  // GoogleTest builds a new fixture object for each test, so no two tests share this folder.
  fs::path root_;
};

TEST(DigestAnswer, MatchesValuesComputedApart) {
  struct Case {
    DigestAlgorithm algorithm;
    const char *user, *password, *realm, *method, *uri, *nonce, *cnonce;
    // RFC 7616 writes the count as eight hexadecimal digits. Count 1 reads the same in decimal,
    // while count 10 must be hashed as 0000000a, so those rows tell the two forms apart.
    uint32_t count;
    // The digest in lower-case hex: 32 digits for MD5, 64 for SHA-256 and 128 for SHA-512.
    const char* response;
  };
  constexpr char kNonce[] = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
  constexpr char kCnonce[] = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
  const Case cases[] = {
      // RFC 7616, section 3.9.1.
      {DigestAlgorithm::Md5, "Mufasa", "Circle of Life", "http-auth@example.org", "GET", "/dir/index.html", kNonce,
       kCnonce, 1, "8ca523f5e9506fed4657c9700eebdbec"},
      {DigestAlgorithm::Sha256, "Mufasa", "Circle of Life", "http-auth@example.org", "GET", "/dir/index.html", kNonce,
       kCnonce, 1, "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
      // The same with hashlib.sha512.
      {DigestAlgorithm::Sha512, "Mufasa", "Circle of Life", "http-auth@example.org", "GET", "/dir/index.html", kNonce,
       kCnonce, 1,
       "27d9ebedb4e86595d8b99152ce456620c8e47c48afbd771dbc4468bb758ca66e7312383d49ad044219d4a2c5c218e66c584fa00b2728798bcff9435825eed0ad"},
      // Texts outside Latin-1 are hashed as their UTF-8 bytes (hashlib over str.encode()).
      {DigestAlgorithm::Md5, "J\xc3\xa4s\xc3\xb8n Doe", "Secret, or not? \xe2\x98\x83", "api@example.org", "POST",
       "/auth/oauth2/clients?realm=r%201", "abc", "0123456789abcdef", 10, "00cd1008b5b1ebe94ba70dd88fba2494"},
      {DigestAlgorithm::Sha256, "J\xc3\xa4s\xc3\xb8n Doe", "Secret, or not? \xe2\x98\x83", "api@example.org", "POST",
       "/auth/oauth2/clients?realm=r%201", "abc", "0123456789abcdef", 10,
       "d2ffb9b13822c76eddce35534df503cf9541de961fcd0c25f49d22f3db91f12f"},
      {DigestAlgorithm::Sha512, "J\xc3\xa4s\xc3\xb8n Doe", "Secret, or not? \xe2\x98\x83", "api@example.org", "POST",
       "/auth/oauth2/clients?realm=r%201", "abc", "0123456789abcdef", 10,
       "1e30c30deba34357a601f69f1fbb87afba16f9b57e7f2807a48d289904e5f2bba936294db5792e2a40b4bfa86b8910e6f57a92833f9067e0ad822cdad58d72c2"},
  };
  for (const Case& c : cases) {
    // The challenge is filled in directly, without the parser, so a failure here points at the
    // answer's computation.
    DigestChallenge challenge{.realm = c.realm, .nonce = c.nonce, .qop = "auth", .opaque = "", .algorithm = c.algorithm};
    const auto header = MakeDigestHeader(challenge, {c.user, c.password, c.method, c.uri, c.count, c.cnonce});
    ASSERT_TRUE(header);
    // The search includes both quotes, so a longer or shortened digest does not match.
    EXPECT_NE(header->find(std::string("response=\"") + c.response + "\""), std::string::npos) << *header;
  }
}

// Pins the exact text of the header: the order of the members, and which values stand in quotes.
// The challenge names no opaque, and the answer still carries an empty one.
TEST(DigestAnswer, HeaderCarriesTheTenMembersInOrder) {
  const auto challenge = ParseDigestChallenge("Digest realm=\"r\", nonce=\"n\", qop=\"auth\", algorithm=SHA-256");
  ASSERT_TRUE(challenge);
  const auto header = MakeDigestHeader(*challenge, {"u", "p", "POST", "/auth/oauth2/clients", 1, "c0ffee"});
  ASSERT_TRUE(header);
  // 10 is the length of the text response=" with its quote, and 64 the number of hex digits in a
  // SHA-256 digest.
  const std::string response = header->substr(header->find("response=\"") + 10, 64);
  // The digest is copied from the header itself, so this comparison proves only the layout; the
  // digest values are proved by MatchesValuesComputedApart.
  EXPECT_EQ(*header, "Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"/auth/oauth2/clients\", cnonce=\"c0ffee\", "
                     "response=\"" + response + "\", nc=00000001, algorithm=SHA-256, opaque=\"\", qop=auth");
  // The client nonce is random, never a clock text.
  const std::string a = MakeClientNonce(), b = MakeClientNonce();
  // The two nonces are made one right after the other, so a value that follows the clock could
  // come out equal.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

// RFC 7616's session variants: HA1 = H(H(user:realm:password):nonce:cnonce),
// and the answer names the variant it computed (values from Python's hashlib).
TEST(DigestAnswer, SessionVariantsBindTheNoncesAndSaySo) {
  // Same user, password, nonces and address as the RFC example rows above, so only the session
  // step changes the digest.
  const std::pair<const char*, const char*> cases[] = {
      {"MD5-sess", "e783283f46242139c486a698fec7211d"},
      {"SHA-256-sess", "2fd51b3a77ad75bad6afad6003e818d767133c46d9e2749e7f5232ae1ea3efd7"},
      {"SHA-512-sess",
       "5bc820f8c0e5cf83d5ff0a673af99c13a028be576c765c41f23d4fb46722a44750a331317b0b8646d55243e0c06cbacf64cc061404459769fbedddb0ecfacc5f"},
  };
  for (const auto& [algorithm, response] : cases) {
    // The challenge must come from the parser here: the algorithm value for MD5-sess is plain Md5,
    // so the session part is held apart from it, and parsing the "-sess" text sets both.
    const auto challenge = ParseDigestChallenge(
        std::string("Digest realm=\"http-auth@example.org\", qop=\"auth\", algorithm=") + algorithm +
        ", nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\"");
    ASSERT_TRUE(challenge) << algorithm;
    const auto header = MakeDigestHeader(
        *challenge, {"Mufasa", "Circle of Life", "GET", "/dir/index.html", 1, "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"});
    ASSERT_TRUE(header) << algorithm;
    EXPECT_NE(header->find(std::string("response=\"") + response + "\""), std::string::npos) << *header;
    // The closing ", " makes the whole name count: a header that says only algorithm=MD5 for an
    // MD5-sess digest fails, as the server would then check against another hash.
    EXPECT_NE(header->find(std::string(", algorithm=") + algorithm + ", "), std::string::npos) << *header;
  }
}

// Runs the parser over well-formed, unusual and broken headers. A refused challenge comes back as
// an empty optional, not as an exception.
TEST(DigestChallengeParse, HostileAndOddChallenges) {
  struct Case {
    const char* name;
    const char* header;
    // When false, the nonce and algorithm of the row are only fillers and are not compared.
    bool answered;
    const char* nonce;
    DigestAlgorithm algorithm;
  };
  using A = DigestAlgorithm;
  // Values that end up inside the quotes of the answer may hold no quote, backslash or line break,
  // even when correctly escaped in the challenge: the nonce n", x="y would otherwise add a member
  // of its own. A missing algorithm is read as SHA-256, but an empty or unknown one is refused. A
  // repeated nonce is refused too, since either could be meant.
  const Case cases[] = {
      {"plain", "Digest realm=\"r\", nonce=\"n1\", qop=\"auth\", algorithm=SHA-256", true, "n1", A::Sha256},
      {"cnonce before nonce", "Digest cnonce=\"evil\", realm=\"r\", nonce=\"n2\", qop=auth", true, "n2", A::Sha256},
      {"name inside a value", "Digest realm=\"a nonce=x,\", nonce=\"n3\", qop=auth", true, "n3", A::Sha256},
      {"qop list", "Digest realm=\"r\", nonce=\"n4\", qop=\"auth-int,auth\", algorithm=MD5", true, "n4", A::Md5},
      {"another scheme first", "Basic realm=\"b\", Digest realm=\"r\", nonce=\"n5\", qop=auth, algorithm=SHA-512", true,
       "n5", A::Sha512},
      {"sha-512-256 as sha-512", "Digest realm=\"r\", nonce=\"n6\", qop=auth, algorithm=SHA-512-256", true, "n6", A::Sha512},
      {"no algorithm", "Digest realm=\"r\", nonce=\"n7\", qop=auth", true, "n7", A::Sha256},
      {"md5-sess", "Digest realm=\"r\", nonce=\"n8\", qop=auth, algorithm=MD5-sess", true, "n8", A::Md5},
      {"sha-256-sess quoted", "Digest realm=\"r\", nonce=\"n9\", qop=auth, algorithm=\"SHA-256-sess\"", true, "n9",
       A::Sha256},
      {"lower case", "Digest realm=\"r\", nonce=\"n10\", qop=auth, algorithm=sha-512", true, "n10", A::Sha512},
      {"unknown algorithm", "Digest realm=\"r\", nonce=\"n\", qop=auth, algorithm=SHA3-256", false, "", A::Sha256},
      {"a name inside another", "Digest realm=\"r\", nonce=\"n\", qop=auth, algorithm=xMD5y", false, "", A::Sha256},
      {"bare -sess", "Digest realm=\"r\", nonce=\"n\", qop=auth, algorithm=-sess", false, "", A::Sha256},
      {"empty algorithm", "Digest realm=\"r\", nonce=\"n\", qop=auth, algorithm=\"\"", false, "", A::Sha256},
      {"quote in nonce", "Digest realm=\"r\", nonce=\"n\\\", x=\\\"y\", qop=auth", false, "", A::Sha256},
      {"backslash in realm", "Digest realm=\"r\\\\\", nonce=\"n\", qop=auth", false, "", A::Sha256},
      {"line break in opaque", "Digest realm=\"r\", nonce=\"n\", qop=auth, opaque=\"o\r\nX-Evil: 1\"", false, "", A::Sha256},
      {"no qop", "Digest realm=\"r\", nonce=\"n\"", false, "", A::Sha256},
      {"only auth-int", "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", false, "", A::Sha256},
      {"no nonce", "Digest realm=\"r\", qop=auth", false, "", A::Sha256},
      {"empty nonce", "Digest realm=\"r\", nonce=\"\", qop=auth", false, "", A::Sha256},
      {"nonce twice", "Digest realm=\"r\", nonce=\"a\", nonce=\"b\", qop=auth", false, "", A::Sha256},
      {"unterminated", "Digest realm=\"r, nonce=\"n\", qop=auth", false, "", A::Sha256},
      {"basic only", "Basic realm=\"r\"", false, "", A::Sha256},
      {"empty", "", false, "", A::Sha256},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseDigestChallenge(c.header);
    EXPECT_EQ(parsed.has_value(), c.answered) << c.name;
    // Both conditions are needed: the first keeps an empty optional from being read, the second
    // skips the fillers of a refused row that was wrongly accepted.
    if (parsed && c.answered) {
      EXPECT_EQ(parsed->nonce, c.nonce) << c.name;
      EXPECT_EQ(parsed->algorithm, c.algorithm) << c.name;
      // Holds for the list "auth-int,auth" as well: the parser keeps the one protection the answer
      // can compute, not the server's list.
      EXPECT_EQ(parsed->qop, "auth") << c.name;
    }
  }
  // Our own user name cannot break the header either.
  const auto ok = ParseDigestChallenge("Digest realm=\"r\", nonce=\"n\", qop=auth");
  // The name a"b would close the username member early. The header is refused as a whole, not
  // written with an escape.
  EXPECT_FALSE(MakeDigestHeader(*ok, {"a\"b", "p", "POST", "/", 1, "c"}));
}

TEST_F(Authorization, PropertyFilesAreWholePrivateAndCrLf) {
  // None of the three folders exists yet, so the constructor has to make them all.
  const std::string folder = (root_ / "w" / "x" / "credentials").string();
  ZephPropertyFile file(folder, "f.properties");
  // The parent is checked as well as the last folder: a folder made on the way must not be open to
  // others either.
  EXPECT_EQ(modeOf(root_ / "w" / "x"), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  file.WriteProperties({{"b", "2=two"}, {"a", "1"}});
  // The pairs were given as b, a and are written sorted by key, so equal sets give equal files.
  // The value 2=two is written without an escape.
  EXPECT_EQ(readAll(folder + "/f.properties"), "a=1\r\nb=2=two\r\n");
  EXPECT_EQ(modeOf(folder + "/f.properties"), 0600u);
  std::ofstream(folder + "/f.properties", std::ios::trunc | std::ios::binary) << "k=old\r\nk=new\nv=a=b\r\n";
  // Lines may end in CRLF or a bare LF, the last of two equal keys wins, and only the first "="
  // splits, so v=a=b gives "a=b".
  EXPECT_EQ(file.ReadProperties(), (PropertySet{{"k", "new"}, {"v", "a=b"}}));
  file.Delete();
  file.Delete();  // a file that is not there is no error
  try {
    // ADD_FAILURE is reached only when the call does not throw; the catch then checks which error
    // it was. The same pattern is used in the tests below.
    file.ReadProperties();
    ADD_FAILURE() << "a missing file must fail";
  } catch (const ZephException& e) {
    EXPECT_EQ(e.code, codes::kOpenFile);
    // The message is the system's own text for the failed open.
    EXPECT_EQ(e.messageText, "No such file or directory");
  }
}

TEST_F(Authorization, CredentialIsSealedWithTheInstallationKey) {
  ZephDeviceCredential credential;
  credential.clientId = "id:with:colons";
  credential.secret.secret = "s3cret-value";
  // Base64 of "id:with:colons:s3cret-value": identifier and secret joined by one colon, as HTTP
  // Basic asks, with the identifier's own colons left alone.
  EXPECT_EQ(credential.GetAuthorization(), "aWO3b8g0zMzsc1phimL0ryCivcU6RNOtdUQg");
  const PropertySet properties = credential.GetProperties();
  for (const auto& [key, value] : properties) {
    EXPECT_EQ(value.find("s3cret"), std::string::npos);
    // Sealed values are lower-case hex only, so they hold no "=" or line break that could upset a
    // property file.
    EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  }
  // Sealing the same identifier twice gives two different texts, so sealed values cannot be
  // compared to see whether the plain ones are equal.
  EXPECT_NE(properties.at("client_id"), credential.GetProperties().at("client_id"));
  ZephDeviceCredential back;
  back.Parse(properties);
  EXPECT_EQ(back.clientId, credential.clientId);
  EXPECT_EQ(back.secret.secret, credential.secret.secret);
  // Nothing in this test wrote the key file, so the first sealing must have made it, readable by
  // its owner alone.
  EXPECT_EQ(modeOf(InstallationKeyPath()), 0600u);

  // Another installation's key cannot read it.
  fs::remove(InstallationKeyPath());
  // The object still holds the identifier from the successful Parse above. A failed Parse must
  // clear it, or a caller could go on with a credential that no longer matches the file.
  try {
    back.Parse(properties);
    ADD_FAILURE() << "a foreign value must be refused";
  } catch (const ZephException& e) {
    EXPECT_EQ(e.code, codes::kCipher);
    EXPECT_TRUE(back.clientId.empty());
  }
  // With the secret missing, GetAuthorization answers with an empty text, while GetProperties
  // throws, so half a credential is not written to a file.
  ZephDeviceCredential incomplete;
  incomplete.clientId = "id";
  EXPECT_EQ(incomplete.GetAuthorization(), "");
  try {
    incomplete.GetProperties();
    ADD_FAILURE();
  } catch (const ZephException& e) {
    EXPECT_EQ(e.code, codes::kEmptyRecord);
  }
}

TEST_F(Authorization, RecordsReadTheirAnswers) {
  ZephAccessToken token;
  token.Parse(nlohmann::json::parse(R"({"access_token":"t","token_type":"Bearer","expires_in":3600.9,"scope":"s"})"));
  // A fraction is cut off, not rounded: 3600.9 seconds give 3600.
  EXPECT_EQ(token.expiresIn, 3600);
  token.Parse(nlohmann::json::parse(R"({"access_token":"t","token_type":"Bearer","expires_in":true,"scope":"s"})"));
  // A boolean counts as a number here, so true gives one second.
  EXPECT_EQ(token.expiresIn, 1);
  // Refused are a lifetime given as text, an answer without a scope, and an answer that is not an
  // object; all three give the same code.
  for (const char* bad : {R"({"access_token":"t","token_type":"Bearer","expires_in":"3600","scope":"s"})",
                          R"({"access_token":"t","token_type":"Bearer","expires_in":1})", R"([1])"}) {
    try {
      token.Parse(nlohmann::json::parse(bad));
      ADD_FAILURE() << bad;
    } catch (const ZephException& e) {
      EXPECT_EQ(e.code, codes::kParseJson) << bad;
    }
  }
  ZephDeviceCredential credential;
  try {
    // The secret is valid and only the identifier has the wrong type. The secret must stay empty
    // all the same: a record is taken whole or not at all.
    credential.Parse(nlohmann::json::parse(R"({"client_id":5,"client_secret":"s"})"));
    ADD_FAILURE();
  } catch (const ZephException& e) {
    EXPECT_EQ(e.code, codes::kParseJson);
    EXPECT_TRUE(credential.secret.secret.empty());
  }
}

TEST_F(Authorization, RequestTextsAreExactAndEscaped) {
  ZephRegistrationParam param;
  param.clientName = "test";
  param.clientDescription = "test";
  param.scopes = {"wjp.sse.nimbo"};
  param.defaultScopes = {""};
  param.applicationId = "app-1";
  // The JSON library sorts an object's members by name, so the text does not depend on the order
  // they are set in. The list holding one empty scope stays [""] and does not become [].
  EXPECT_EQ(ZephJSONDeviceRegistrationRequest("0123abcd", param).EncodeJSON(),
            R"({"application_id":"app-1","client_description":"test","client_name":"test","default_scopes":[""],)"
            R"("device_id":"0123abcd","scopes":["wjp.sse.nimbo"]})");
  // The byte 0xff cannot occur in UTF-8. The JSON library refuses to write it, and callers must
  // see that as a ZephException with its own code.
  param.clientName = "bad \xff";
  try {
    ZephJSONDeviceRegistrationRequest("d", param).EncodeJSON();
    ADD_FAILURE();
  } catch (const ZephException& e) {
    EXPECT_EQ(e.code, codes::kEncodeJson);
  }

  struct Case {
    std::vector<std::string> scopes;
    const char* body;
  };
  // The scopes are joined with a space and then escaped as one value: "a", "b" becomes a%20b. The
  // third row shows why: its "&" and "=" become %26 and %3D, so a scope cannot add a second
  // grant_type. An empty list still sends the scope member.
  const Case cases[] = {
      {{"a", "b"}, "grant_type=client_credentials&scope=a%20b"},
      {{}, "grant_type=client_credentials&scope="},
      {{"x&grant_type=password", "y=1#z"}, "grant_type=client_credentials&scope=x%26grant_type%3Dpassword%20y%3D1%23z"},
      {{"\xc3\xa9t\xc3\xa9"}, "grant_type=client_credentials&scope=%C3%A9t%C3%A9"},
  };
  for (const Case& c : cases) {
    // YTpi is Base64 for "a:b", a ready Basic authorization.
    ZephVrelTokenClientCredentials request("YTpi", c.scopes, {}, "r & s");
    EXPECT_EQ(request.GetRequestBody(), c.body);
    // Unescaped, the "&" in the realm would start a new parameter and the "#" would cut off the
    // rest of the address.
    EXPECT_EQ(request.MakeRequestUrl("https://h", "r & s#x"), "https://h/auth/oauth2/access_token?realm=r%20%26%20s%23x");
  }
  // Escaping makes three characters of each "&", so 400 become 1200. A body of that length is
  // refused, not cut short.
  ZephVrelTokenClientCredentials longScopes("YTpi", {std::string(400, '&')}, {}, "r");
  try {
    longScopes.GetRequestBody();
    ADD_FAILURE();
  } catch (const ZephException& e) {
    EXPECT_EQ(e.code, codes::kBuildBody);
  }
  try {
    // The constructor itself throws, so a request object without an authorization cannot exist.
    ZephVrelTokenClientCredentials("", {"a"}, {}, "r");
    ADD_FAILURE();
  } catch (const ZephException& e) {
    EXPECT_EQ(e.code, codes::kNoAuthorization);
  }
}

// Shows which members of a failed answer fill the exception, and in what order of preference.
TEST_F(Authorization, AnswerErrorForms) {
  struct Case {
    int status;
    const char* body;
    int32_t code;
    const char* error;
    const char* message;
  };
  // "error" goes before "code", and a numeric code becomes text: 2401 gives "2401". An object with
  // neither has its own code and a fixed text. An answer that is not JSON, such as a gateway's
  // page, keeps the answer code with both texts empty.
  const Case cases[] = {
      {400, R"({"error":"E","error_description":"D"})", codes::kAnswerError, "E", "D"},
      {500, R"({"code":2401,"message":"M"})", codes::kAnswerError, "2401", "M"},
      {500, R"({"code":2401,"error":"E"})", codes::kAnswerError, "E", ""},
      {500, R"({"code":2401})", codes::kAnswerError, "2401", ""},
      {500, R"({"other":1})", codes::kStepFailed, "can't get json error.", ""},
      {502, "<html>bad gateway</html>", codes::kAnswerError, "", ""},
  };
  ZephVrelTokenClientCredentials owner("YTpi", {"a"}, {}, "r");
  for (const Case& c : cases) {
    ZephURLConnectionResponse response(owner, c.status, c.body);
    EXPECT_FALSE(response.Success()) << c.body;
    const ZephException e = response.GetError();
    EXPECT_EQ(e.code, c.code) << c.body;
    EXPECT_EQ(e.errorText, c.error) << c.body;
    EXPECT_EQ(e.messageText, c.message) << c.body;
  }
  // Success looks at the status alone: a 200 with an empty body succeeds and yet has no object, so
  // a caller must check TakeObject as well.
  ZephURLConnectionResponse empty(owner, 200, "");
  EXPECT_TRUE(empty.Success());
  EXPECT_FALSE(empty.TakeObject());
}

TEST_F(Authorization, SettingsWithoutDeploymentRefuseBothFlows) {
  // The new home holds no settings file. The constructor does not throw then: it fills in defaults
  // and puts the reason into refusal, which the flows check later.
  const ZephSettings settings;
  EXPECT_EQ(settings.retryCount, 3);
  EXPECT_EQ(settings.retryInterval, 1000);
  EXPECT_EQ(settings.userAgent, "Windows");
  EXPECT_NE(settings.refusal.find("authorization.json"), std::string::npos) << settings.refusal;
  ZephResult registered;
  ZephRegistrationParam param;
  param.realm = "r";
  // The library's log goes to standard output, so it is captured around both flows and searched
  // afterwards.
  testing::internal::CaptureStdout();
  registerDevice(registered, param, (root_ / "work").string(), {});
  ZephTokenResult token;
  getAccessToken(token, {"a"}, (root_ / "work").string(), "r", {});
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(registered.code, codes::kSettingsRefused);
  EXPECT_NE(registered.message.find("authorization settings"), std::string::npos);
  EXPECT_EQ(token.code, codes::kSettingsRefused);
  EXPECT_NE(log.find(":ERROR:[libkelp::ZephDeviceRegistration::InputCheck] authorization settings"), std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(root_ / "work")) << "a refused flow touches no file";
}

// An installer's plain values: taken only from the user's own 0600 file, and sealed there on first read.
TEST_F(Authorization, PlainSettingsAreSealedInPlaceOnlyFromAPrivateFile) {
  const fs::path settings = DeploymentSettingsPath();
  fs::create_directories(settings.parent_path());
  // Fetches the key that the library itself will use, so the password sealed below can be opened
  // by ReadDeploymentValues.
  const auto key = platform::crypto::installationKey(InstallationKeyPath());
  ASSERT_TRUE(key);
  // One file with each form a member can take: the address as ordinary text, {"plain": ...} for a
  // value still to be sealed, a bare string for one already sealed, and a member the library does
  // not know.
  const nlohmann::json mixed = {{"serverAddress", "https://account.test"},
                                {"realm", {{"plain", "plain realm"}}},
                                {"digestUser", {{"plain", "installer-user"}}},
                                {"digestPassword", *platform::crypto::sealText(*key, "sealed password")},
                                {"comment", "kept"}};
  auto write = [&](const fs::path& path, unsigned mode) {
    // Removing first replaces a link left at the path; opening it for writing would change the
    // file it points to.
    fs::remove(path);
    std::ofstream(path) << mixed.dump();
    ::chmod(path.c_str(), mode);
  };
  auto expectRead = [&] {
    const DeploymentValues values = ReadDeploymentValues();
    EXPECT_EQ(values.refusal, "");
    EXPECT_EQ(values.serverAddress, "https://account.test");
    EXPECT_EQ(values.realm, "plain realm");
    EXPECT_EQ(values.digestUser, "installer-user");
    EXPECT_EQ(values.digestPassword, "sealed password");
  };

  write(settings, 0600);
  expectRead();
  const std::string sealed = readAll(settings);
  // The word must be gone in both places: as the member name and inside the value "plain realm".
  EXPECT_EQ(sealed.find("plain"), std::string::npos) << sealed;
  EXPECT_EQ(sealed.find("installer-user"), std::string::npos) << sealed;
  // The unknown member survives the sealing. The space after the colon also shows that the file
  // was written anew, since dump() without an indent puts none there.
  EXPECT_NE(sealed.find("\"comment\": \"kept\""), std::string::npos) << sealed;
  EXPECT_EQ(modeOf(settings), 0600u);
  expectRead();  // the sealed form reads the same
  // Sealing gives a new text each time, so equal bytes prove that the second read did not seal or
  // write again.
  EXPECT_EQ(readAll(settings), sealed);

  // Open to others, or reached through a link: refused, and the file stays as it is.
  struct Case {
    const char* name;
    unsigned mode;
    bool link;
  };
  // Each row breaks one condition only: the linked file has mode 0600, so the link alone must
  // cause its refusal.
  for (const Case& c : {Case{"group readable", 0640, false}, Case{"world readable", 0644, false},
                        Case{"through a link", 0600, true}}) {
    const fs::path file = c.link ? settings.parent_path() / "elsewhere.json" : settings;
    write(file, c.mode);
    if (c.link) {
      fs::remove(settings);
      fs::create_symlink(file, settings);
    }
    // Read from the real file, not through the link, to catch a write to the target as well.
    const std::string before = readAll(file);
    const DeploymentValues values = ReadDeploymentValues();
    EXPECT_NE(values.refusal.find("plain values"), std::string::npos) << c.name << ": " << values.refusal;
    // A refusal hands out no values, not even with a warning beside them.
    EXPECT_EQ(values.realm, "") << c.name;
    EXPECT_EQ(readAll(file), before) << c.name;
    // Removes the link itself and not its target; the target goes with the whole folder in
    // TearDown.
    fs::remove(settings);
  }
}

// Plain http for either account address: both flows refuse before any file or request.
TEST_F(Authorization, FlowsRefusePlainHttpAddresses) {
  fs::create_directories(fs::path(DeploymentSettingsPath()).parent_path());
  // A complete, valid deployment, so that the addresses changed below are the only reason left to
  // refuse.
  ASSERT_TRUE(roadservices::sealDeployment("https://127.0.0.1:1", "realm", "user", "password"));
  struct Case {
    const char* registration;
    const char* token;
    const char* refused;
  };
  // One address is wrong in each row, yet both flows must refuse: registration does not go ahead
  // because its own address is https. The capital letters in the second row show that the scheme's
  // case makes no difference.
  const Case cases[] = {
      {"http://127.0.0.1:1", "https://127.0.0.1:1", "the registration address is not https"},
      {"https://127.0.0.1:1", "HTTP://127.0.0.1:1", "the token address is not https"},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    ZephSettings settings;
    ASSERT_EQ(settings.refusal, "");
    // Keeps the test short should a flow wrongly go on to send its request.
    settings.retryCount = 1;
    settings.registrationServer = c.registration;
    settings.tokenServer = c.token;
    // The flows take their settings from this shared instance, so it must be set before either of
    // them is called.
    ZephWinZephSystem::GetInstance()->SetSettings(settings);
    ZephResult registered;
    ZephRegistrationParam param;
    registerDevice(registered, param, (root_ / "work").string(), {});
    ZephTokenResult token;
    getAccessToken(token, {"a"}, (root_ / "work").string(), "", {});
    for (const auto& [code, message] : {std::pair{registered.code, registered.message}, {token.code, token.message}}) {
      EXPECT_EQ(code, codes::kSettingsRefused) << c.refused;
      EXPECT_NE(message.find(c.refused), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(root_ / "work")) << "a refused flow touches no file";
  }
  testing::internal::GetCapturedStdout();
}

// A writer killed at a random moment leaves the old credential file or the new one, never none or half.
TEST_F(Authorization, KillDuringCredentialWriteKeepsOldOrNew) {
  const std::string folder = (root_ / "work" / "credentials").string();
  // Both values differ between the sets, so a file mixed from the two equals neither.
  const PropertySet first{{"client_id", std::string(200, 'a')}, {"client_secret", std::string(300, 'b')}};
  const PropertySet second{{"client_id", std::string(200, 'c')}, {"client_secret", std::string(300, 'd')}};
  // The old file must exist before the first kill, or a missing file could not be told from a lost
  // one.
  ZephPropertyFile(folder, "deviceCredential_2.properties").WriteProperties(first);
  // The fixed seed repeats the same delays in each run, though where a kill lands still depends on
  // the scheduler.
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    // Through this pipe the child says that it has started, so the delay is counted from its
    // writing loop and not from the fork.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      ZephPropertyFile file(folder, "deviceCredential_2.properties");
      [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
      // The child stays in this loop until it is killed and so does not return into the test
      // runner. It starts with the second set, because the file holds the first before round 0.
      for (int i = 0;; ++i) file.WriteProperties(i % 2 ? first : second);
    }
    ::close(ready[1]);
    char c;
    // The parent has closed its own writing end, so if the child dies early the read returns 0 and
    // the test fails instead of hanging. The kill then follows after 0 to 2999 microseconds.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(random() % 3000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Read only after waitpid, when the child can no longer write. A missing file makes
    // ReadProperties throw, which fails the test too.
    const PropertySet now = ZephPropertyFile(folder, "deviceCredential_2.properties").ReadProperties();
    EXPECT_TRUE(now == first || now == second) << "round " << round;
  }
}

}  // namespace
