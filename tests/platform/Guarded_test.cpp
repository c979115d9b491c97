// Handlers run through Guarded: whatever they throw becomes one message, in
// the error box or wherever the caller reports it, and never leaves.
#include "Guarded.h"

#include "FakePrompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Wording a caller can supply for standard exceptions: it puts an exclamation mark before the
// what() text, so the case that uses it expects "!late" instead of "late".
QString Shout(const std::exception& e) { return QStringLiteral("!") + QString::fromUtf8(e.what()); }

}  // namespace

TEST(Guarded, EachKindOfFailureBecomesItsMessage)
{
    // Each case pairs a throwing body with an optional text function and the single message it
    // must produce; nullptr lets Guarded word the message itself.
    struct Case {
        const char* name;
        std::function<void()> work;
        TExceptionText textOf;
        QString message;
    } cases[] = {
        {"standard exception", [] { throw std::runtime_error("Disk full"); }, nullptr, "Disk full"},
        {"text in UTF-8", [] { throw std::invalid_argument("Größe ungültig"); }, nullptr, "Größe ungültig"},
        {"caller's wording", [] { throw std::out_of_range("late"); }, Shout, "!late"},
        {"not a standard exception", [] { throw 42; }, nullptr, "An unexpected error occurred."},
        {"caller's wording is for standard ones only", [] { throw 42; }, Shout, "An unexpected error occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList reported;
        // The report lambda stands in for the error box and collects every message; false means
        // the work threw.
        EXPECT_FALSE(Guarded(c.work, [&](const QString& m) { reported << m; }, c.textOf));
        EXPECT_EQ(reported, QStringList{c.message});
    }
}

TEST(Guarded, WorkThatSucceedsReportsNothing)
{
    FakePrompts prompts;
    int runs = 0;
    EXPECT_TRUE(Guarded([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    // A successful run raises no prompt at all, so the recorded log stays empty.
    EXPECT_TRUE(prompts.log.empty());
}

TEST(Guarded, WithoutAReportTheErrorBoxShowsIt)
{
    FakePrompts prompts;
    EXPECT_FALSE(Guarded([] { throw std::runtime_error("Printer gone"); }));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "Printer gone");
    // With no report callback, the exception's text goes to an error box that offers OK alone.
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(prompts.messages()[0].buttons, TMsgDlgButtons(mbOK));
}
