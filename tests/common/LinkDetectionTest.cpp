/*
 * The tests run the link search over short texts and compare what is shown with what is opened.
 * Each link comes back as a start and length in the searched text plus a separate target, and a
 * helper turns these into text pairs that compare and print easily.
 */
#include "common/LinkDetection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Found {
  std::string text;
  std::string target;
  friend bool operator==(const Found&, const Found&) = default;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print a pair when
// a comparison fails.
void PrintTo(const Found& found, std::ostream* os) { *os << found.text << " -> " << found.target; }

std::vector<Found> Links(const std::string& text) {
  std::vector<Found> found;
  for (const auto& link : common::FindLinks(text)) found.push_back({text.substr(link.start, link.length), link.target});
  return found;
}

TEST(LinkDetection, FindsWebAndMailLinksInText) {
  const struct {
    std::string text;
    std::vector<Found> links;
  } cases[] = {
      {"See http://example.org/a?b=1 now", {{"http://example.org/a?b=1", "http://example.org/a?b=1"}}},
      {"HTTPS://X.org/Path.", {{"HTTPS://X.org/Path", "HTTPS://X.org/Path"}}},
      {"(www.example.org/mod), then", {{"www.example.org/mod", "http://www.example.org/mod"}}},
      {"wiki: https://w.org/A_(b)!", {{"https://w.org/A_(b)", "https://w.org/A_(b)"}}},
      {"mail mailto:me@x.org; or www.a.b", {{"mailto:me@x.org", "mailto:me@x.org"}, {"www.a.b", "http://www.a.b"}}},
      {"<http://a.b>\"www.c.d\"", {{"http://a.b", "http://a.b"}, {"www.c.d", "http://www.c.d"}}},
      {"caf\u00E9 http://x.y/\u00E9t\u00E9", {{"http://x.y/", "http://x.y/"}}},
      {"nothing: http:// www. mailto: x.www.y.z axhttp://q me@www.z", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Links(c.text), c.links) << c.text;
}

} // namespace
