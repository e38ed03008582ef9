#include "mime/merge_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quillpost {
namespace {

MergeTemplate::Lookup From(const std::map<std::string, std::string>& values) {
    return [&values](std::string_view name) -> std::optional<std::string_view> {
        const auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return std::string_view(found->second);
    };
}

TEST(MergeTemplate, FieldsReplacedDefaultsForEmptyValuesOtherBracesLeftAlone) {
    const std::map<std::string, std::string> values = {
        {"name", "Ann"}, {"first_name", "Ann"}, {"company", ""}, {"e-mail", "ann@x.test"}};
    const struct {
        const char* text;
        const char* rendered;
    } cases[] = {
        {"Dear {{name}},", "Dear Ann,"},
        {"Dear {{ Name }}!", "Dear Ann!"},
        {"{{first_name}}{{FIRST_NAME}}", "AnnAnn"},
        {"At {{company|your company}}.", "At your company."},
        {"Hi {{missing|there}}", "Hi there"},
        {"Hi {{missing}}.", "Hi ."},
        {"{{e-mail}}", "ann@x.test"},
        {"{{name|}}", "Ann"},
        {"{name} {{} {{ }} {{a b}} {{x", "{name} {{} {{ }} {{a b}} {{x"},
        {"{{{name}}}", "{Ann}"},
        {"{{na{{name}}", "{{naAnn"},
        {"no fields at all", "no fields at all"},
        {"", ""},
    };
    for (const auto& test : cases) {
        const MergeTemplate merge(test.text);
        EXPECT_EQ(merge.Render(From(values), FieldEscape::None), test.rendered) << test.text;
    }
}

TEST(MergeTemplate, ValuesEscapedForWhereTheyStand) {
    const std::map<std::string, std::string> values = {{"name", "<b>Tom & \"Jerry\"</b> O'Neil"},
                                                       {"email", "tom+news@x.test"}};
    const MergeTemplate html("<p title=\"{{name}}\">Hi {{name|<i>you</i>}}</p>");
    EXPECT_EQ(html.Render(From(values), FieldEscape::Html),
              "<p title=\"&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; O&#39;Neil\">"
              "Hi &lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; O&#39;Neil</p>");
    EXPECT_EQ(html.Render(From({}), FieldEscape::Html), "<p title=\"\">Hi <i>you</i></p>")
        << "defaults are the author's own markup";
    const MergeTemplate url("https://example.org/u?e={{email}}&n={{name}}");
    EXPECT_EQ(url.Render(From(values), FieldEscape::Url),
              "https://example.org/u?e=tom%2Bnews%40x.test&n=%3Cb%3ETom%20%26%20%22Jerry%22%3C%2Fb%3E%20O%27Neil");
    const std::map<std::string, std::string> accented = {{"name", "J\xC3\xBCrgen"}};
    EXPECT_EQ(MergeTemplate("{{name}}").Render(From(accented), FieldEscape::Url), "J%C3%BCrgen");
}

TEST(MergeTemplate, FieldNamesOnceAndThoseTheListLacks) {
    const MergeTemplate merge("{{Name}} {{company|x}} {{name}} {{city}}");
    EXPECT_TRUE(merge.HasFields());
    EXPECT_FALSE(MergeTemplate("{{ }} plain").HasFields());
    EXPECT_EQ(merge.FieldNames(), (std::vector<std::string>{"name", "company", "city"}));
    EXPECT_EQ(MissingMergeFields(merge.FieldNames(), {"email", "name"}), (std::vector<std::string>{"company", "city"}));
    EXPECT_TRUE(MissingMergeFields({"Name", "EMAIL"}, {"email", "name"}).empty());
}

}  // namespace
}  // namespace quillpost
