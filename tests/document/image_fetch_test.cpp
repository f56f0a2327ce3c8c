// Pictures by web address: what each server answer leaves in the element
// and on disk, which requests carry the document's headers, and answers
// that must not exhaust memory or leave files behind.
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/http_fixture.h"
#include "common/temp_dir.h"
#include "document/image_test_server.h"
#include "document/pdocimage.h"
#include "image/imgfilter.h"

namespace {

using imagetest::Answer;
using imagetest::build;
using imagetest::Built;
using imagetest::PictureServer;
using tessel_testing::TempDir;

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class PictureFetch : public testing::Test {
 protected:
  std::string img(const std::string& src, const std::string& attributes = "") {
    return "<html><body><img src=\"" + src + "\" " + attributes + "></body></html>";
  }
  Built fetch(const std::string& html, const std::string& base = "", const char* headers = nullptr) {
    return build(html, base.empty() ? nullptr : base.c_str(), temp.path().c_str(), headers);
  }

  tessel_testing::NoSystemProxy direct;  // no proxy from the environment
  PictureServer server;
  TempDir temp;
};

TEST_F(PictureFetch, EachImageTypeGetsItsExtensionAndItsSizeFromTheFile) {
  struct Case {
    int format;
    const char* content_type;
    const char* extension;
  };
  for (const Case& c : {Case{IMF_FMT_PNG, "image/png", ".png"}, Case{IMF_FMT_PNG, "IMAGE/X-PNG", ".png"},
                        Case{IMF_FMT_JPEG, "image/jpeg", ".jpg"}, Case{IMF_FMT_JPEG, "image/pjpeg", ".jpg"},
                        Case{IMF_FMT_BMP, "image/bmp", ".bmp"}}) {
    SCOPED_TRACE(c.content_type);
    const std::string bytes = imagetest::picture_bytes(c.format, 40, 20);
    server.answer("/pic", Answer{"200 OK", c.content_type, bytes});
    {
      Built b = fetch(img(server.url("/pic")));
      pdoc_element* e = b.image();
      ASSERT_TRUE(e && e->image.src);
      const std::string src = e->image.src;
      EXPECT_TRUE(starts_with(src, temp.path() + "/htmlimg")) << src;
      EXPECT_TRUE(ends_with(src, std::string(".tmp") + c.extension)) << src;
      EXPECT_EQ(imagetest::read_file(src), bytes);
      EXPECT_EQ(e->image.temp_file, 1);
      EXPECT_EQ(e->image.width, 40);
      EXPECT_EQ(e->image.height, 20);
      EXPECT_EQ(b.printed, "");
      EXPECT_EQ(temp.entries().size(), 1u);
    }
    EXPECT_TRUE(temp.entries().empty()) << "picture left behind";
  }
}

TEST_F(PictureFetch, RelativeNamesAreFetchedFromTheBaseAndKeepTheAspectRatio) {
  server.answer("/docs/pics/wide.png", Answer{"200 OK", "image/png", imagetest::picture_bytes(IMF_FMT_PNG, 400, 200)});
  server.answer("/docs/pics/bad.png", Answer{"200 OK", "image/png", "not a picture"});
  const std::string base = server.url("/docs/");
  struct Case {
    const char* attributes;
    int width, height;
  };
  for (const Case& c : {Case{"", 400, 200}, Case{"width=100", 100, 50}, Case{"height=100", 200, 100},
                        Case{"width=30 height=70", 30, 70}}) {
    SCOPED_TRACE(c.attributes);
    Built b = fetch(img("pics/wide.png", c.attributes), base);
    ASSERT_TRUE(b.image() && b.image()->image.src);
    EXPECT_TRUE(ends_with(b.image()->image.src, ".png"));
    EXPECT_EQ(b.image()->image.width, c.width);
    EXPECT_EQ(b.image()->image.height, c.height);
  }
  // A picture that does not decode keeps the size it was given.
  Built bad = fetch(img("pics/bad.png", "width=7"), base);
  ASSERT_TRUE(bad.image() && bad.image()->image.src);
  EXPECT_EQ(bad.image()->image.width, 7);
  EXPECT_EQ(bad.image()->image.height, 0);
  EXPECT_NE(server.request_for("/docs/pics/wide.png"), "");
  // A name starting with '/' is appended to the base as it stands.
  fetch(img("/abs.png"), base);
  EXPECT_NE(server.request_for("/docs//abs.png"), "");
}

TEST_F(PictureFetch, TypesOutsideTheTableLeaveNoSourceAndNoFile) {
  server.answer("/param.png", Answer{"200 OK", "image/png; charset=x", imagetest::picture_bytes(IMF_FMT_PNG, 4, 4)});
  server.answer("/docs/pic.gif", Answer{"200 OK", "image/gif", "GIF89a"});
  server.answer("/untyped.png", Answer{"200 OK", "", imagetest::picture_bytes(IMF_FMT_PNG, 4, 4)});
  {
    Built b = fetch(img(server.url("/param.png")));
    EXPECT_EQ(b.printed, "Content-Type: image/png; charset=x\nUnsupported Image Format\n");
    ASSERT_TRUE(b.image());
    EXPECT_EQ(b.image()->image.src, nullptr);
    EXPECT_EQ(b.image()->image.width, 0);
  }
  {
    Built b = fetch(img("pic.gif"), server.url("/docs/"));
    EXPECT_EQ(b.printed, "Content-Type: image/gif\nUnsupported Image Format\n");
    EXPECT_EQ(b.image()->image.src, nullptr);
  }
  {
    Built b = fetch(img(server.url("/untyped.png")));
    EXPECT_EQ(b.printed, "Unsupported Image Format\n");
    EXPECT_EQ(b.image()->image.src, nullptr);
  }
  EXPECT_TRUE(temp.entries().empty());
}

TEST_F(PictureFetch, AFailedDownloadIsReportedAndKeepsTheSourceAsWritten) {
  const std::string address = server.url("/docs/missing.png");
  Built b = fetch(img("missing.png", "width=12"), server.url("/docs/"));
  ASSERT_TRUE(b.image() && b.image()->image.src);
  EXPECT_EQ(std::string(b.image()->image.src), address);
  EXPECT_EQ(b.image()->image.temp_file, 0);
  EXPECT_EQ(b.image()->image.width, 12);
  // The error page's own type is reported on the way.
  const std::string head = "Content-Type: text/html\nQELHTTPExecute Returned (-6) for url:\n" + address +
                           "\nQELTCPSocketError - No Error\nQELHTTPError = Didn't return valid status code (200)\n"
                           "Received Status Code: 404\nResponse Time: ";
  EXPECT_TRUE(starts_with(b.printed, head)) << b.printed;
  EXPECT_NE(b.printed.find(" Request Time "), std::string::npos);
  EXPECT_TRUE(ends_with(b.printed, "\n"));
  // The empty download is not left in the temporary directory.
  EXPECT_TRUE(temp.entries().empty());

  // Nobody listening: the socket's reason is in the report.
  const int closed_port = [] {
    PictureServer gone;
    return gone.port();
  }();
  Built refused = fetch(img("http://127.0.0.1:" + std::to_string(closed_port) + "/x.png"));
  EXPECT_TRUE(starts_with(refused.printed, "QELHTTPExecute Returned (-7) for url:\n")) << refused.printed;
  EXPECT_TRUE(temp.entries().empty());
}

TEST_F(PictureFetch, TheSessionGoesOnlyToTheDocumentsOwnServer) {
  PictureServer other_host("127.0.0.2");
  PictureServer other_port;
  const std::string png = imagetest::picture_bytes(IMF_FMT_PNG, 2, 2);
  for (PictureServer* s : {&server, &other_host, &other_port}) {
    s->answer("/docs/rel.png", Answer{"200 OK", "image/png", png});
    s->answer("/abs.png", Answer{"200 OK", "image/png", png});
  }
  const std::string html = "<img src=rel.png><img src=\"" + server.url("/abs.png") + "\"><img src=\"" +
                           other_host.url("/abs.png") + "\"><img src=\"" + other_port.url("/abs.png") + "\">";
  Built b = fetch(html, server.url("/docs/"), "Cookie: session=s3cr3t\r\n");
  ASSERT_EQ(b.images().size(), 4u);
  for (pdoc_element* e : b.images()) EXPECT_TRUE(e->image.src && e->image.temp_file);
  EXPECT_NE(server.request_for("/docs/rel.png").find("\r\nCookie: session=s3cr3t\r\n"), std::string::npos);
  EXPECT_NE(server.request_for("/abs.png").find("\r\nCookie: session=s3cr3t\r\n"), std::string::npos);
  const std::string elsewhere = other_host.request_for("/abs.png");
  ASSERT_NE(elsewhere, "");
  EXPECT_EQ(elsewhere.find("Cookie"), std::string::npos) << elsewhere;
  const std::string other_port_head = other_port.request_for("/abs.png");
  ASSERT_NE(other_port_head, "");
  EXPECT_EQ(other_port_head.find("Cookie"), std::string::npos) << other_port_head;

  // A document that came from no web server hands its headers to nobody.
  build("<img src=\"" + server.url("/abs.png") + "\">", temp.path().c_str(), temp.path().c_str(),
        "Cookie: session=local\r\n");
  for (const std::string& head : server.requests()) EXPECT_EQ(head.find("session=local"), std::string::npos);
}

TEST(PictureOrigin, HostAndPortDecideWhatCountsAsTheDocumentsServer) {
  const char* base = "http://Docs.Example:8080/app/";
  EXPECT_EQ(pdoc_image_same_origin(base, "http://docs.example:8080/pic.png"), 1);
  EXPECT_EQ(pdoc_image_same_origin(base, "https://DOCS.example:08080/pic.png"), 1);
  EXPECT_EQ(pdoc_image_same_origin(base, "http://docs.example/pic.png"), 0);
  EXPECT_EQ(pdoc_image_same_origin(base, "http://docs.example.evil:8080/pic.png"), 0);
  EXPECT_EQ(pdoc_image_same_origin(base, "http://docs.example:8080@evil:8080/pic.png"), 0);
  EXPECT_EQ(pdoc_image_same_origin("http://h/", "http://h:80/x"), 1);
  EXPECT_EQ(pdoc_image_same_origin("https://h/", "https://h:443/x"), 1);
  EXPECT_EQ(pdoc_image_same_origin("https://h/", "http://h/x"), 0);
  EXPECT_EQ(pdoc_image_same_origin("/var/docs", "http://h/x"), 0);
  EXPECT_EQ(pdoc_image_same_origin(nullptr, "http://h/x"), 0);
  EXPECT_EQ(pdoc_image_same_origin("http://h/", "file:///etc/passwd"), 0);
}

long peak_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(PictureFetch, HostileAnswersStayBoundedAndLeaveNothingBehind) {
  // 300 MB of noise announced as a bitmap: the download stops at the limit.
  server.answer("/noise.bmp", Answer{"200 OK", "image/bmp", "", 300L * 1024 * 1024});
  const long before = peak_kilobytes();
  {
    Built b = fetch(img(server.url("/noise.bmp")));
    EXPECT_TRUE(starts_with(b.printed, "QELHTTPExecute Returned (-11) for url:\n")) << b.printed.substr(0, 200);
    ASSERT_TRUE(b.image() && b.image()->image.src);
    EXPECT_EQ(std::string(b.image()->image.src), server.url("/noise.bmp"));
    EXPECT_TRUE(temp.entries().empty());
  }
  EXPECT_LT(peak_kilobytes() - before, 32L * 1024) << "the download was held in memory";

  // A header claiming 100000 x 100000 pixels: no size is taken from it.
  server.answer("/huge.png", Answer{"200 OK", "image/png", imagetest::png_claiming(100000, 100000)});
  {
    Built b = fetch(img(server.url("/huge.png")) + img(server.url("/huge.png"), "width=10"));
    ASSERT_EQ(b.images().size(), 2u);
    EXPECT_EQ(b.image(0)->image.width, 0);
    EXPECT_EQ(b.image(0)->image.height, 0);
    EXPECT_EQ(b.image(1)->image.width, 10);
    EXPECT_EQ(b.image(1)->image.height, 0);
    EXPECT_EQ(temp.entries().size(), 2u);
  }
  EXPECT_TRUE(temp.entries().empty());
}

}  // namespace
