// URL record parsing and formatting: field splitting, defaults, the limits at
// which fields are cut or the parse fails, and the three output templates.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/qelurl.h"

namespace {

QELURLPtr parse(const std::string& text) {
  return QELURLPtr(QELURLCreate(text.c_str()));
}

std::string format(const QELURL& url, int size = 2048) {
  std::string buffer(static_cast<size_t>(size), 'x');
  char* result = QELURLFormat(&url, buffer.data(), size);
  return result == nullptr ? "(null)" : std::string(result);
}

TEST(URLParse, SplitsSchemeUserHostPortAndPath) {
  QELURLPtr url = parse("https://ann:secret@example.org:8443/a/b?q=1#f");
  ASSERT_TRUE(url);
  EXPECT_STREQ(url->scheme, "https");
  EXPECT_STREQ(url->user, "ann");
  EXPECT_STREQ(url->password, "secret");
  EXPECT_STREQ(url->host, "example.org");
  EXPECT_STREQ(url->port, "8443");
  EXPECT_STREQ(url->path, "/a/b?q=1#f");
}

TEST(URLParse, SchemeDefaultsAndCase) {
  QELURLPtr bare = parse("example.org/index.html");
  EXPECT_STREQ(bare->scheme, "http");
  EXPECT_STREQ(bare->host, "example.org");
  EXPECT_STREQ(bare->port, "80");

  QELURLPtr capitals = parse("HTTPS://example.org/");
  EXPECT_STREQ(capitals->scheme, "HTTPS");
  EXPECT_STREQ(capitals->port, "443");
  EXPECT_STREQ(parse("hTtPs://h")->port, "443");
  EXPECT_STREQ(parse("ftp://h")->port, "80");

  // 19 characters before "://" is still a scheme; 20 is not, and the whole
  // text is then authority and path.
  std::string nineteen(19, 's');
  EXPECT_EQ(std::string(parse(nineteen + "://h/p")->scheme), nineteen);
  std::string twenty(20, 's');
  QELURLPtr late = parse(twenty + "://h/p");
  EXPECT_STREQ(late->scheme, "http");
  EXPECT_EQ(std::string(late->host), twenty);
  EXPECT_STREQ(late->port, "");
  EXPECT_STREQ(late->path, "//h/p");
}

TEST(URLParse, PathDefaultsToSlash) {
  EXPECT_STREQ(parse("http://h")->path, "/");
  QELURLPtr with_port = parse("http://h:81");
  EXPECT_STREQ(with_port->port, "81");
  EXPECT_STREQ(with_port->path, "/");
}

TEST(URLParse, UserInformationOnlyBeforeThePath) {
  QELURLPtr query = parse("http://h/x?mail=a@b");
  EXPECT_STREQ(query->user, "");
  EXPECT_STREQ(query->host, "h");
  EXPECT_STREQ(query->path, "/x?mail=a@b");

  QELURLPtr user_only = parse("http://ann@h/");
  EXPECT_STREQ(user_only->user, "ann");
  EXPECT_STREQ(user_only->password, "");
  EXPECT_STREQ(user_only->host, "h");
}

TEST(URLParse, ColonInPathWithoutPortBecomesPort) {
  QELURLPtr url = parse("http://h/a:b/c");
  EXPECT_STREQ(url->host, "h/a");
  EXPECT_STREQ(url->port, "b");
  EXPECT_STREQ(url->path, "/c");
}

TEST(URLParse, OverlongUserInformationFails) {
  std::string ok(24, 'u');
  std::string over(25, 'u');
  EXPECT_TRUE(parse("http://" + ok + ":" + ok + "@h/"));
  EXPECT_TRUE(parse("http://" + ok + "@h/"));

  QELURL url{};
  EXPECT_EQ(QELURLParse(&url, ("http://" + over + "@h/").c_str()), QELURL_ERR_USER_TOO_LONG);
  url = QELURL{};
  EXPECT_EQ(QELURLParse(&url, ("http://" + over + ":pw@h/").c_str()), QELURL_ERR_USER_BEFORE_COLON);
  url = QELURL{};
  EXPECT_EQ(QELURLParse(&url, ("http://ann:" + over + "@h/").c_str()), QELURL_ERR_PASSWORD_TOO_LONG);
  EXPECT_FALSE(parse("http://" + over + "@h/"));
  EXPECT_FALSE(parse("http://ann:" + over + "@h/"));
  EXPECT_EQ(QELURLParse(&url, nullptr), QELURL_ERR_NULL_TEXT);
  EXPECT_EQ(QELURLCreate(nullptr), nullptr);
}

TEST(URLParse, HostBeforeColonLimit) {
  EXPECT_TRUE(parse("http://" + std::string(254, 'h') + ":80/"));
  QELURL url{};
  EXPECT_EQ(QELURLParse(&url, ("http://" + std::string(255, 'h') + ":80/").c_str()), QELURL_ERR_HOST_TOO_LONG);
}

TEST(URLParse, UndelimitedFieldsAreCutToTheirLimits) {
  QELURLPtr long_path = parse("http://h/" + std::string(2000, 'p'));
  EXPECT_EQ(std::string(long_path->path).size(), 1023u);
  EXPECT_EQ(long_path->path[0], '/');

  QELURLPtr long_host = parse("http://" + std::string(300, 'h'));
  EXPECT_EQ(std::string(long_host->host), std::string(254, 'h'));
  EXPECT_STREQ(long_host->path, "/");

  QELURLPtr long_port = parse("http://h:" + std::string(60, '9'));
  EXPECT_EQ(std::string(long_port->port), std::string(39, '9'));
  EXPECT_STREQ(long_port->path, "/");

  // A port of exactly 39 characters ends at its "/" and keeps the path.
  QELURLPtr port39 = parse("http://h:" + std::string(39, '1') + "/p");
  EXPECT_EQ(std::string(port39->port).size(), 39u);
  EXPECT_STREQ(port39->path, "/p");
}

// The form the HTTP client takes: nothing cut, nothing that would break the
// request line or a header out of host or port.
TEST(URLCreateWhole, RefusesCutFieldsAndUnsendableBytes) {
  auto whole = [](const std::string& text) { return QELURLPtr(QELURLCreateWhole(text.c_str())); };
  EXPECT_TRUE(whole("http://h/" + std::string(1022, 'p')));
  EXPECT_FALSE(whole("http://h/" + std::string(1023, 'p')));
  EXPECT_TRUE(whole("http://" + std::string(254, 'h')));
  EXPECT_FALSE(whole("http://" + std::string(255, 'h')));
  EXPECT_FALSE(whole("http://" + std::string(300, 'h') + "/p"));
  EXPECT_FALSE(whole("http://h:" + std::string(40, '9')));
  EXPECT_FALSE(whole("http://h\r\nX: 1/p"));
  EXPECT_FALSE(whole("http://h:80 /p"));
  EXPECT_TRUE(whole("http://h/a b"));  // the path is escaped on the wire
  EXPECT_FALSE(whole("http://ann:" + std::string(30, 'x') + "@h/"));
}

TEST(URLFormat, ThreeTemplatesAlwaysWithPort) {
  EXPECT_EQ(format(*parse("http://h/p")), "http://h:80/p");
  EXPECT_EQ(format(*parse("http://ann:pw@h:81/p")), "http://ann:pw@h:81/p");
  EXPECT_EQ(format(*parse("http://ann@h/")), "http://ann@h:80/");
}

TEST(URLFormat, BoundsAndNulls) {
  QELURLPtr url = parse("http://host/path");
  EXPECT_EQ(format(*url, 1), "");
  EXPECT_EQ(format(*url, 8), "http://");
  char buffer[4];
  EXPECT_EQ(QELURLFormat(url.get(), buffer, 0), nullptr);
  EXPECT_EQ(QELURLFormat(url.get(), nullptr, 4), nullptr);
  EXPECT_EQ(QELURLFormat(nullptr, buffer, 4), nullptr);
}

}  // namespace
