/*
 * Checks how TStringTokenizer splits a text at a delimiter, mainly through a table of texts and
 * the tokens expected from each.
 */
#include "patcher/formats/UStrTok.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrun::TStringTokenizer;

std::vector<std::string> TokensOf(const TStringTokenizer& t) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < t.Count(); ++i) out.push_back(t.GetToken(i));
  return out;
}

struct SplitCase {
  std::string text;
  std::vector<std::string> tokens;
};

class StringTokenizerSplit : public ::testing::TestWithParam<SplitCase> {};

// The border lies between two and three characters: "a|" stays whole as one token, while "a|b" is
// split. So "" gives one empty token, but "|||" is long enough to split and gives none.
TEST_P(StringTokenizerSplit, GivesTheNonEmptyPiecesOfLongerTextsAndShortTextsWhole) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(TokensOf(TStringTokenizer(c.text, '|')), c.tokens) << "text: \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Cases, StringTokenizerSplit,
                         ::testing::Values(SplitCase{"a|b", {"a", "b"}}, SplitCase{"|a||b|", {"a", "b"}},
                                           SplitCase{"a|", {"a|"}}, SplitCase{"|", {"|"}}, SplitCase{"", {""}},
                                           SplitCase{"abc", {"abc"}}, SplitCase{"|||", {}},
                                           SplitCase{"1||2|3|4", {"1", "2", "3", "4"}},
                                           SplitCase{"0|0|0.7071|0.7071", {"0", "0", "0.7071", "0.7071"}}));

// An index below zero or equal to the count gives an empty string instead of an error, so callers
// can't tell it from the token of an empty text.
TEST(StringTokenizer, GetTokenOutsideTheTokensIsEmpty) {
  const TStringTokenizer t("x|y|z", '|');
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t.GetToken(3), "");
  EXPECT_EQ(t.GetToken(-1), "");
  EXPECT_EQ(t.Text(), "x|y|z");
  EXPECT_EQ(t.Delimiter(), '|');
}

} // namespace
