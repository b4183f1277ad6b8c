/*
 * Checks the link launcher's filter and launch. isOpenableLink accepts only http or https links,
 * in either letter case, that name a host and hold no spaces or control characters. openLink
 * refuses whatever that filter rejects, hands an accepted link to the launched program unchanged,
 * and returns false when that program cannot start.
 */
#include "platform/LinkLauncher.h"
#include "support/RecordingLinkLauncher.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <gtest/gtest.h>

TEST (LinkLauncherTest, OnlyAbsoluteWebLinksWithAHostAreOpenable)
{
    struct Case { const char* link; bool openable; };
    const Case cases[] {
        { "https://127.0.0.1/news", true },
        { "http://example.invalid", true },
        { "HTTPS://example.invalid:8443/a?b=c#d", true },
        { "https://user@example.invalid/", true },
        { "", false },
        { "example.invalid/news", false },
        { "/news", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.invalid/", false },
        { "https:///path-without-host", false },
        { "https://:8443/", false },
        { "https://user@/", false },
        { "--help", false },
        { "https://example.invalid/a b", false },
        { "https://example.invalid/\n--new-window", false },
        { "https://example.invalid/\t", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LinkLauncher::isOpenableLink (c.link), c.openable) << c.link;
}

TEST (LinkLauncherTest, TheLinkIsTheProgramsOnlyArgumentAndNoShellSeesIt)
{
    // The recording launcher lives for the whole test; the two refused links must never reach it,
    // so exactly one recorded line is expected.
    const RecordingLinkLauncher launcher;

    EXPECT_FALSE (LinkLauncher::openLink ("file:///etc/passwd"));
    EXPECT_FALSE (LinkLauncher::openLink ("https://example.invalid/a b"));
    EXPECT_TRUE (LinkLauncher::openLink ("https://example.invalid/?q=$(touch${IFS}x);'\"`id`|&"));

    EXPECT_EQ (launcher.waitForLines (1), juce::StringArray { "https://example.invalid/?q=$(touch${IFS}x);'\"`id`|&" });
}

TEST (LinkLauncherTest, AProgramThatCannotStartIsReported)
{
    const ScopedEnvironment missing ("VS_LINK_LAUNCHER", "/nonexistent/launcher");
    EXPECT_FALSE (LinkLauncher::openLink ("https://example.invalid/"));
}
