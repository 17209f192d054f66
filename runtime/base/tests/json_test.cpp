/*
 * Specialises base::json::Codec for a test struct Point and tests writing and reading through it.
 * Output must be compact, in field order, with null for an empty optional. Reading must accept the
 * object form, in any key order and skipping unknown keys, and the positional array form. Bad
 * input must be refused with errors that name the field. Nesting depth, invalid UTF-8 and
 * externally tagged variants are also checked.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"

namespace {

using base::json::Value;

struct Point {
  // A uint16_t, so 65536 and -1 must be refused.
  std::uint16_t x = 0;
  std::optional<std::string> label;
  std::vector<std::string> tags;
};

}  // namespace

template <>
struct base::json::Codec<Point> {
  static Value write(const Point& p) {
    return ObjectWriter().field("x", p.x).field("label", p.label).field("tags", p.tags).done();
  }
  static std::expected<Point, std::string> read(const Value& v) {
    // In the array form, elements map to these names in order, so [5,"l"] gives x=5 and label "l".
    auto f = Fields::open(v, {"x", "label", "tags"}, ArrayForm::accepted);
    if (!f) return std::unexpected(f.error());
    Point p;
    // A missing x gives an error containing "missing field `x`".
    auto x = f->required<std::uint16_t>("x");
    if (!x) return std::unexpected(x.error());
    auto label = f->or_default<std::optional<std::string>>("label", std::nullopt);
    if (!label) return std::unexpected(label.error());
    // The default applies only when "tags" is absent; an explicit null tags is refused.
    auto tags = f->or_default<std::vector<std::string>>("tags", {});
    if (!tags) return std::unexpected(tags.error());
    p.x = *x;
    p.label = *label;
    p.tags = *tags;
    return p;
  }
};

namespace {

TEST(Json, WritesCompactInDeclarationOrderWithNulls) {
  EXPECT_EQ(base::json::to_text(Point{7, std::nullopt, {"a"}}),
            R"({"x":7,"label":null,"tags":["a"]})");
}

TEST(Json, ReadsObjectAndArrayForms) {
  // The unknown "extra" key and its nested value are skipped.
  auto a = base::json::from_text<Point>(R"({"tags":[],"extra":{"deep":[1,2]},"x":3})");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->x, 3);
  auto b = base::json::from_text<Point>(R"([5,"l"])");
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->label, "l");
}

TEST(Json, RefusesWhatTheRulesRefuse) {
  struct Case {
    const char* name;
    const char* text;
    const char* error_part;
  };
  // Duplicate keys are refused even inside the skipped "extra" object. Four array elements exceed
  // the three field names.
  const Case cases[] = {
      {"duplicate key", R"({"x":1,"x":2})", "duplicate field `x`"},
      {"duplicate key at depth", R"({"x":1,"extra":{"a":1,"a":2}})", "duplicate field `a`"},
      {"missing required", R"({"label":"a"})", "missing field `x`"},
      {"out of range", R"({"x":65536})", "`x`"},
      {"negative", R"({"x":-1})", "`x`"},
      {"fraction", R"({"x":1.0})", "`x`"},
      {"2^64", R"({"x":18446744073709551616})", "`x`"},
      {"string for integer", R"({"x":"1"})", "`x`"},
      {"trailing text", R"({"x":1} x)", ""},
      {"too many array elements", R"([1,null,[],4])", "invalid length"},
      {"null list", R"({"x":1,"tags":null})", "`tags`"},
      {"not an object", R"(true)", "expected"},
  };
  for (const Case& c : cases) {
    auto r = base::json::from_text<Point>(c.text);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.name << ": " << r.error();
  }
}

TEST(Json, RefusesDeepNestingAndInvalidUtf8) {
  // 10000 levels of nesting are refused.
  EXPECT_FALSE(base::json::parse(std::string(10000, '[') + std::string(10000, ']')));
  EXPECT_FALSE(base::json::parse("\"\xC0\xAF\""));
}

TEST(Json, ReadsExternallyTaggedVariants) {
  auto bare = base::json::parse(R"("DiscardDraft")");
  // A bare string is a variant with no data, so data is null.
  auto tagged = base::json::read_tagged(*bare);
  ASSERT_TRUE(tagged);
  EXPECT_EQ(tagged->name, "DiscardDraft");
  EXPECT_EQ(tagged->data, nullptr);
  auto two = base::json::parse(R"({"A":1,"B":2})");
  // An object with more than one key is no tagged variant.
  EXPECT_FALSE(base::json::read_tagged(*two));
  // variant writes an object with a single key.
  EXPECT_EQ(base::json::dump(base::json::variant("Move", Value::object())), R"({"Move":{}})");
}

}  // namespace
