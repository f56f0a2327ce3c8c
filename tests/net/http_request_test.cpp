// The bytes the client puts on the wire, checked against a scripted
// loopback peer: request line and header block per method, version and
// Host rules, Authorization, extra headers, queries and bodies.
#include <gtest/gtest.h>

#include <string>

#include "common/http_fixture.h"
#include "common/loopback_http_server.h"
#include "platform/registry.h"

namespace {

using tessel_testing::LoopbackHttpServer;

class HttpRequestTest : public ::testing::Test {
 protected:
  HttpRequestTest() : server_({{LoopbackHttpServer::plain("ok"), true, 0}}) {}

  // Runs the transfer and answers what the peer received.
  std::string sent(QELHTTP* http, int expected_result = 2) {
    EXPECT_EQ(QELHTTPExecute(http), expected_result) << QELHTTPError(http);
    auto requests = server_.wait_requests(1);
    return requests.empty() ? "<nothing>" : requests.back();
  }
  QELHTTPPtr client(int method, const std::string& path = "/doc") {
    QELHTTPPtr http(QELHTTPCreate());
    QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, server_.url(path).c_str());
    QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_METHOD, method);
    QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_READ_TIMEOUT, 2);
    return http;
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n"; }

  tessel_testing::NoSystemProxy no_proxy_;
  LoopbackHttpServer server_;
};

TEST_F(HttpRequestTest, GetHeaderBlockVersionAndConnectionLine) {
  QELHTTPPtr http = client(QELHTTP_GET);
  EXPECT_EQ(sent(http.get()), "GET /doc HTTP/1.0\r\n" + host() + "Connection: close\r\n\r\n");
  EXPECT_EQ(QELHTTPBytesSent(http.get()),
            static_cast<int>(("GET /doc HTTP/1.0\r\n" + host() + "Connection: close\r\n\r\n").size()));
}

TEST_F(HttpRequestTest, Version11WithoutConnectionClose) {
  QELHTTPPtr http = client(QELHTTP_HEAD, "/a?b=1");
  QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_VERSION, 1);
  QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_CONNECTION_CLOSE, 2);
  EXPECT_EQ(sent(http.get()), "HEAD /a?b=1 HTTP/1.1\r\n" + host() + "\r\n");
}

TEST_F(HttpRequestTest, AuthorizationAndExtraHeaders) {
  QELHTTPPtr http(QELHTTPCreate());
  std::string url = "http://alice:s3cret@127.0.0.1:" + std::to_string(server_.port()) + "/x";
  QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, url.c_str());
  QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_METHOD, QELHTTP_GET);
  QELHTTPSetOption(http.get(), QELHTTP_OPT_EXTRA_HEADERS, "Cookie: s=1");
  // base64("alice:s3cret")
  EXPECT_EQ(sent(http.get()), "GET /x HTTP/1.0\r\nAuthorization: Basic YWxpY2U6czNjcmV0\r\n" + host() +
                                  "Cookie: s=1\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpRequestTest, ExtraHeadersEndingInLineFeedAndUserWithoutPassword) {
  QELHTTPPtr http(QELHTTPCreate());
  std::string url = "http://bob@127.0.0.1:" + std::to_string(server_.port()) + "/";
  QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, url.c_str());
  QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_METHOD, QELHTTP_GET);
  QELHTTPSetOption(http.get(), QELHTTP_OPT_EXTRA_HEADERS, "A: 1\r\nB: 2\n");
  // base64("bob:")
  EXPECT_EQ(sent(http.get()),
            "GET / HTTP/1.0\r\nAuthorization: Basic Ym9iOg==\r\n" + host() + "A: 1\r\nB: 2\nConnection: close\r\n\r\n");
}

TEST_F(HttpRequestTest, ThroughAProxyTheTargetIsTheWholeUrlAndDefaultPortsLeaveHost) {
  QELHTTPPtr http(QELHTTPCreate());
  QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, "http://example.test/p?q");
  QELHTTPSetOption(http.get(), QELHTTP_OPT_PROXY, server_.url().c_str());
  QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_METHOD, QELHTTP_GET);
  EXPECT_EQ(sent(http.get()),
            "GET http://example.test:80/p?q HTTP/1.0\r\nHost: example.test\r\nConnection: close\r\n\r\n");
}

// The longest path a URL holds goes out whole, also inside a proxy's
// absolute target; an address that would have to be cut is refused.
TEST_F(HttpRequestTest, TargetsGoOutWholeOrNotAtAll) {
  const std::string path = "/" + std::string(1022, 'p');
  QELHTTPPtr http(QELHTTPCreate());
  const std::string url = "http://user:password@" + std::string(200, 'h') + ".test:8080" + path;
  ASSERT_EQ(QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, url.c_str()), 0);
  QELHTTPSetOption(http.get(), QELHTTP_OPT_PROXY, server_.url().c_str());
  QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_METHOD, QELHTTP_GET);
  const std::string request = sent(http.get());
  EXPECT_EQ(request.rfind("GET " + url + " HTTP/1.0\r\n", 0), 0u) << request.substr(0, 80);

  EXPECT_EQ(QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, (url + "x").c_str()), -1);
  EXPECT_EQ(QELHTTPDownload(server_.url(path + "x").c_str(), "/dev/null", nullptr, nullptr, nullptr, nullptr, nullptr),
            -19);
}

// Bytes that may not stand in a request line are escaped as it is written;
// escapes already there are left as they are.
TEST_F(HttpRequestTest, TargetBytesOutsidePrintableAsciiArePercentEncoded) {
  QELHTTPPtr http = client(QELHTTP_GET, "/a b/%41\x7f\r\nX: y/caf\xc3\xa9.png?q=1 2");
  const std::string request = sent(http.get());
  EXPECT_EQ(request.rfind("GET /a%20b/%41%7F%0D%0AX:%20y/caf%C3%A9.png?q=1%202 HTTP/1.0\r\n", 0), 0u) << request;
}

TEST_F(HttpRequestTest, PortTextIsComparedAsText) {
  QELHTTPPtr http(QELHTTPCreate());
  QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, "http://example.test:080/");
  QELHTTPSetOption(http.get(), QELHTTP_OPT_PROXY, server_.url().c_str());
  QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_METHOD, QELHTTP_GET);
  EXPECT_EQ(sent(http.get()),
            "GET http://example.test:080/ HTTP/1.0\r\nHost: example.test:080\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpRequestTest, GetQueryFromValueFieldsSkipsFiles) {
  tessel_testing::TempDir dir;
  tessel_testing::write_file(dir.file("f.txt"), "data");
  QELHTTPPtr http = client(QELHTTP_GET);
  QELHTTPAddField(http.get(), "a", "1", 1);
  QELHTTPAddField(http.get(), "b", "two words~", 1);
  QELHTTPAddFile(http.get(), dir.file("f.txt").c_str(), "text/plain", "f", 1);
  // The last field is a file: skipped, but the "&" before it stays.
  EXPECT_EQ(sent(http.get()), "GET /doc?a=1&b=two+words%7E& HTTP/1.0\r\n" + host() + "Connection: close\r\n\r\n");
}

TEST_F(HttpRequestTest, HeadQueryAfterAnExistingQueryIncludesFileContents) {
  tessel_testing::TempDir dir;
  tessel_testing::write_file(dir.file("f.txt"), "x/y");
  QELHTTPPtr http = client(QELHTTP_HEAD, "/s?k=v");
  QELHTTPAddField(http.get(), "a", "1", 0);
  QELHTTPAddFile(http.get(), dir.file("f.txt").c_str(), "text/plain", "f", 1);
  EXPECT_EQ(sent(http.get()), "HEAD /s?k=v&a=1&f=x/y HTTP/1.0\r\n" + host() + "Connection: close\r\n\r\n");
}

TEST_F(HttpRequestTest, UrlEncodedBodiesForPostPutDelete) {
  for (int method : {QELHTTP_POST, QELHTTP_PUT, QELHTTP_DELETE}) {
    LoopbackHttpServer server({{LoopbackHttpServer::plain("ok"), true, 0}});
    QELHTTPPtr http(QELHTTPCreate());
    QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, server.url("/f").c_str());
    QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_METHOD, method);
    QELHTTPAddField(http.get(), "a", "1", 1);
    QELHTTPAddField(http.get(), "b", "x y", 1);
    EXPECT_EQ(QELHTTPExecute(http.get()), 2);
    server.wait_requests(1);
    const char* word = method == QELHTTP_POST ? "POST" : method == QELHTTP_PUT ? "PUT" : "DELETE";
    EXPECT_EQ(server.requests().at(0),
              std::string(word) +
                  " /f HTTP/1.0\r\nContent-Length: 9\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
                  "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\nConnection: close\r\n\r\na=1&b=x+y\r\n");
  }
}

TEST_F(HttpRequestTest, PostWithoutFieldsAnnouncesOne) {
  QELHTTPPtr http = client(QELHTTP_POST);
  EXPECT_EQ(sent(http.get()),
            "POST /doc HTTP/1.0\r\nContent-Length: 1\r\nContent-Type: application/x-www-form-urlencoded\r\n" + host() +
                "Connection: close\r\n\r\n\r\n");
}

TEST_F(HttpRequestTest, RawUploadGoesOutAsItStands) {
  QELHTTPPtr http = client(QELHTTP_POST);
  QELHTTPAddField(http.get(), "ignored", "1", 1);
  const char data[] = "{\"k\":\0}";
  QELHTTPUpload upload{data, 7, "application/json"};
  QELHTTPSetOption(http.get(), QELHTTP_OPT_UPLOAD, &upload);
  EXPECT_EQ(sent(http.get()), "POST /doc HTTP/1.0\r\nContent-Length: 7\r\nContent-Type: application/json\r\n" + host() +
                                  "Connection: close\r\n\r\n" + std::string(data, 7));
}

TEST_F(HttpRequestTest, MultipartBodyMatchesItsAnnouncedLength) {
  tessel_testing::TempDir dir;
  tessel_testing::write_file(dir.file("ten.bin"), std::string("0123\0"
                                                              "56789",
                                                              10));
  QELHTTPPtr http = client(QELHTTP_POST_MULTIPART);
  QELHTTPAddField(http.get(), "a", "1", 1);
  QELHTTPField* file = QELHTTPAddFile(http.get(), dir.file("ten.bin").c_str(), "application/octet-stream", "up", 1);
  ASSERT_EQ(QELHTTPSetFileName(http.get(), file, "ten.bin"), 0);
  std::string request = sent(http.get());

  size_t at = request.find("boundary=");
  ASSERT_NE(at, std::string::npos);
  std::string boundary = request.substr(at + 9, request.find("\r\n", at) - at - 9);
  EXPECT_EQ(boundary.size(), 19u);  // NEXTPART + 9 + 2 digits
  std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"ten.bin\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n" +
                     std::string(
                         "0123\0"
                         "56789",
                         10) +
                     "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(request, "POST /doc HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n" + host() +
                         "Connection: close\r\n\r\n" + body);
}

TEST_F(HttpRequestTest, MissingFormFileFailsTheHeaderBlock) {
  QELHTTPPtr http = client(QELHTTP_POST);
  QELHTTPAddFile(http.get(), "/nonexistent/tessel/file", "text/plain", "f", 1);
  EXPECT_EQ(sent(http.get(), -2), "POST /doc HTTP/1.0\r\n");
}

TEST_F(HttpRequestTest, MethodCheckedBeforeAndAfterConnecting) {
  QELHTTPPtr none = client(0);
  EXPECT_EQ(QELHTTPExecute(none.get()), -24);
  EXPECT_EQ(QELHTTPSocket(none.get()), nullptr);  // nothing happened
  QELHTTPPtr seven = client(7);
  // Connected, then refused before a byte went out.
  EXPECT_EQ(sent(seven.get(), -24), "");
  EXPECT_EQ(QELHTTPBytesSent(seven.get()), 0);
}

// The current user's settings name a proxy: a transfer goes through it
// unless the object was told to go direct.
TEST_F(HttpRequestTest, SystemProxyIsUsedUnlessSwitchedOff) {
  RegKey* key = nullptr;
  ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                         REG_ACCESS_ALL, &key),
            REG_OK);
  RegSetDword(key, "ProxyEnable", 1);
  RegSetString(key, "ProxyServer", ("http=127.0.0.1:" + std::to_string(server_.port()) + ";https=127.0.0.1:1").c_str());
  RegSetString(key, "ProxyOverride", "10.;bypassed.test");
  RegCloseKey(key);

  QELHTTPPtr http(QELHTTPCreate());
  QELHTTPSetOption(http.get(), QELHTTP_OPT_URL, "http://target.test/page");
  QELHTTPSetOptionInt(http.get(), QELHTTP_OPT_METHOD, QELHTTP_GET);
  EXPECT_EQ(sent(http.get()),
            "GET http://target.test:80/page HTTP/1.0\r\nHost: target.test\r\nConnection: close\r\n\r\n");

  LoopbackHttpServer direct({{LoopbackHttpServer::plain("ok"), true, 0}});
  QELHTTPPtr off = client(QELHTTP_GET);
  QELHTTPSetOption(off.get(), QELHTTP_OPT_URL, direct.url("/d").c_str());
  QELHTTPSetOption(off.get(), QELHTTP_OPT_PROXY, nullptr);  // go direct, never ask
  EXPECT_EQ(QELHTTPExecute(off.get()), 2);
  EXPECT_EQ(direct.wait_requests(1).at(0).rfind("GET /d HTTP/1.0\r\n", 0), 0u);
  char text[64];
  EXPECT_EQ(QELHTTPProxyText(off.get(), text, sizeof text), nullptr);
}

}  // namespace
