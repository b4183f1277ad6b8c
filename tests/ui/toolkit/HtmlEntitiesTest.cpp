#include "ui/toolkit/HtmlEntities.h"

#include <gtest/gtest.h>

TEST (HtmlEntitiesTest, DecodesEachEntityOnceLeftToRight)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "Ann &amp; Bob&#39;s", "Ann & Bob's" },
        { "&#034;&#34;&quot; &#039;&#39;&apos; &#038;&#38;&amp; &#060;&#60;&lt; &#062;&#62;&gt;", "\"\"\" ''' &&& <<< >>>" },
        // An escaped entity shows as the entity's text, whichever row it belongs to.
        { "&amp;lt;", "&lt;" },
        { "&amp;gt;", "&gt;" },
        { "&amp;quot;", "&quot;" },
        { "&amp;#39;", "&#39;" },
        { "&amp;amp;", "&amp;" },
        // Case matters; unknown and unfinished entities stay.
        { "&QUOT; &Amp; &nbsp; &#0039; &lt &", "&QUOT; &Amp; &nbsp; &#0039; &lt &" },
        { "no entities", "no entities" },
        { "", "" },
        { juce::String::fromUTF8 ("K\xc3\xb6ln &gt; \xe2\x82\xac"), juce::String::fromUTF8 ("K\xc3\xb6ln > \xe2\x82\xac") },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (replaceHtmlEntities (text), expected) << text;
}
