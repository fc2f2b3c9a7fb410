#include <dudazir/short_string.h>

#include <gtest/gtest.h>

#include <string>

namespace dudazir {

TEST(ShortStringTest, CutsAtTwoHundredFiftyFiveEverywhere) {
  const std::string big(300, 'x');
  ShortString s(big);
  EXPECT_EQ(s.size(), 255u);
  s = "abc";
  EXPECT_FALSE(s.Append(big));
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(s.view().substr(0, 3), "abc");
  s.Insert(1, "ZZ");  // the tail that no longer fits is cut
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(s.view().substr(0, 5), "aZZbc");
}

TEST(ShortStringTest, InsertEraseAndSelfInsert) {
  ShortString s("hello");
  s.Insert(99, "!");  // past the end appends
  EXPECT_EQ(s, "hello!");
  s.Erase(1, 3);
  EXPECT_EQ(s, "ho!");
  s.Erase(10, 3);  // past the end: nothing
  EXPECT_EQ(s, "ho!");
  s.Insert(1, s.view());  // the inserted bytes may be this string's own
  EXPECT_EQ(s, "hho!o!");
  EXPECT_EQ(s.Substr(4), "o!");
  EXPECT_EQ(s.Substr(40), "");
}

TEST(ShortStringTest, EmptyViewsWithoutStorage) {
  // A default string_view holds a null pointer; nothing may be read from it.
  ShortString s{std::string_view()};
  EXPECT_TRUE(s.empty());
  s = "ab";
  EXPECT_TRUE(s.Append(std::string_view()));
  s.Insert(1, std::string_view());
  s.Assign(std::string_view());
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(ShortString("x") + std::string_view(), "x");
}

}  // namespace dudazir
