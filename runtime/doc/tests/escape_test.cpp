/*
 * Checks escaping for HTML text and attribute values. Both escape <, > and &, but only attribute
 * escaping also turns both quote marks into references. Existing references are escaped again, and
 * UTF-8 bytes pass through unchanged.
 */
#include <gtest/gtest.h>

#include "doc/escape.hpp"

namespace {

TEST(Escape, TextAndAttributeValues) {
  struct Case {
    const char* name;
    const char* input;
    const char* text;
    const char* attr;
  };
  const Case cases[] = {
      {"markup", "<b>&</b>", "&lt;b&gt;&amp;&lt;/b&gt;", "&lt;b&gt;&amp;&lt;/b&gt;"},
      {"quotes", R"(a"b'c)", R"(a"b'c)", "a&quot;b&#39;c"},
      {"attribute breakout", R"(x" onclick="y)", R"(x" onclick="y)", "x&quot; onclick=&quot;y"},
      {"existing reference escaped again", "&amp;", "&amp;amp;", "&amp;amp;"},
      {"plain UTF-8 unchanged", "caf\xc3\xa9 \xe2\x80\x94", "caf\xc3\xa9 \xe2\x80\x94",
       "caf\xc3\xa9 \xe2\x80\x94"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zelk_doc::escape_text(c.input), c.text);
    EXPECT_EQ(zelk_doc::escape_attr(c.input), c.attr);
  }
}

}  // namespace
