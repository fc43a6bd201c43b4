// The per-file text line keeps to one line whatever a name holds.

#include "batch/batch_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchLines, ControlCharactersAndTheBackslashAreEscaped) {
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {"/v/clip.mp4", "/v/clip.mp4"},
        {"/v/视频 1.mp4", "/v/视频 1.mp4"},
        {"/v/a\nb.mp4", "/v/a\\nb.mp4"},
        {"/v/a\tb.mp4", "/v/a\\tb.mp4"},
        {"/v/a\\nb.mp4", "/v/a\\\\nb.mp4"},
        {"/v/\x1b[2Jx\r.mp4", "/v/\\x1b[2Jx\\x0d.mp4"},
        {"/v/\x7f.mp4", "/v/\\x7f.mp4"},
        {QString::fromUtf16(u"/v/\u009b.mp4"), "/v/\\xc2\\x9b.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiv::EscapeForLine(c.name), c.shown) << c.name.toStdString();
        kiv::FileResult failed;
        failed.source = c.name;
        failed.reason = "reason\nwith a break";
        EXPECT_EQ(kiv::ResultLine(failed),
                  "failed " + c.shown.toUtf8() + ": reason\\nwith a break\n");
        kiv::FileResult ok;
        ok.outcome = kiv::FileOutcome::Ok;
        ok.source = c.name;
        ok.output = c.name;
        ok.seconds = 1.5;
        EXPECT_EQ(kiv::ResultLine(ok),
                  "ok " + c.shown.toUtf8() + " -> " + c.shown.toUtf8() + " (1.5 s)\n");
    }
}

}  // namespace
