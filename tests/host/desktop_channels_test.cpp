// The host's desktop channels over the in-memory engine: the clipboard, start-up and icon channels' argument
// checks and replies, the drop filter, and the Discord protocol against a scripted pipe.
#include "desktop_channels.h"

#include "quorvane_engine/method_result.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorvane::host;
namespace engine = quorvane::engine;

namespace {

// Calls the host's channel handlers directly with a method name and arguments, and checks the
// reply and what reached the desktop. Each channel has a fake target that records its calls and
// returns a scripted outcome, and a small helper that runs one call and hands back its reply as a
// plain value. Bad arguments must be refused before the target is touched, so the tests look at
// the recorded calls as well as at the error. The drop filter is tested apart, with functions that
// say what each path is.
struct Answer {
    std::string kind;  // "success", "error", "notImplemented"
    engine::EncodableValue value;
    std::string code, message;
};

// The three callbacks hold a reference to the caller's variable, so it has to outlive the result
// object; the helpers declare it first. It stays empty until the handler replies, and a second
// reply would overwrite the first.
std::unique_ptr<engine::MethodResult> recorder(std::optional<Answer>& answer)
{
    return std::make_unique<engine::MethodResultFunctions>(
        [&](const engine::EncodableValue& v) { answer = Answer{"success", v, {}, {}}; },
        [&](const std::string& code, const std::string& message, const engine::EncodableValue&) {
            answer = Answer{"error", {}, code, message};
        },
        [&] { answer = Answer{"notImplemented", {}, {}, {}}; });
}

// Replies are compared with such maps as a whole, so a key missing from a reply or added to it
// fails the test, as does a value of another type.
engine::EncodableValue map(std::initializer_list<std::pair<const char*, engine::EncodableValue>> entries)
{
    engine::EncodableMap out;
    for (const auto& [key, value] : entries)
        out.emplace(engine::EncodableValue(key), value);
    return engine::EncodableValue(std::move(out));
}

// Plays the clipboard: the limit of each read is noted first, so a recorded limit proves that the
// handler went as far as opening it. After that the read throws, or fills in the prepared result
// and reports whether the clipboard could be opened.
class FakeClipboard final : public ClipboardImageSource {
public:
    bool readImages(std::uint32_t limit, ClipboardReadResult& result) override
    {
        limits.push_back(limit);
        if (throws)
            throw std::runtime_error("conversion failed");
        // The result is filled even when the clipboard counts as busy, so a test can check that
        // the handler does not send those images.
        result = next;
        return open;
    }
    std::vector<std::uint32_t> limits;
    ClipboardReadResult next;
    bool open = true;
    bool throws = false;
};

// A handler that never replies is reported here, and an empty answer is returned so that the test
// can go on without reading an unset optional.
Answer callClipboard(FakeClipboard& clipboard, const std::string& method, engine::EncodableValue arguments = {})
{
    std::optional<Answer> answer;
    auto result = recorder(answer);
    answerClipboardCall(clipboard, engine::MethodCall{method, arguments}, *result);
    EXPECT_TRUE(answer);
    return answer.value_or(Answer{});
}

} // namespace

// Without arguments, or without the key, the limit is 4. Given limits from 0 to 4 are passed on in
// either integer width; 5, negative numbers, text and floating-point numbers are refused.
TEST(ClipboardChannel, LimitArgumentIsCheckedBeforeTheClipboardIsOpened)
{
    struct Case {
        engine::EncodableValue arguments;
        std::optional<std::uint32_t> limit;  // none: invalid_argument
    };
    const std::vector<Case> cases = {
        {{}, 4},
        {map({}), 4},
        {map({{"maxImages", std::int32_t(0)}}), 0},
        {map({{"maxImages", std::int64_t(3)}}), 3},
        {map({{"maxImages", std::int32_t(4)}}), 4},
        {map({{"maxImages", std::int32_t(5)}}), std::nullopt},
        {map({{"maxImages", std::int32_t(-1)}}), std::nullopt},
        {map({{"maxImages", std::int64_t(-1)}}), std::nullopt},
        {map({{"maxImages", "2"}}), std::nullopt},
        {map({{"maxImages", 2.0}}), std::nullopt},
    };
    for (const Case& c : cases) {
        // A new clipboard for each case, so that its recorded limits belong to this call alone.
        FakeClipboard clipboard;
        const Answer answer = callClipboard(clipboard, "readImages", c.arguments);
        if (c.limit) {
            EXPECT_EQ(answer.kind, "success");
            // This has to stop the test on failure, since the next line indexes the vector.
            ASSERT_EQ(clipboard.limits.size(), 1u);
            EXPECT_EQ(clipboard.limits[0], *c.limit);
        } else {
            EXPECT_EQ(answer.code, "invalid_argument");
            EXPECT_EQ(answer.message, "Limite d'images invalide.");
            EXPECT_TRUE(clipboard.limits.empty());
        }
    }
}

TEST(ClipboardChannel, RepliesItemsAndFlagsOrTheBusyAndFailedErrors)
{
    FakeClipboard clipboard;
    // An empty clipboard is a success with an empty list and all flags false, not an error.
    Answer empty = callClipboard(clipboard, "readImages");
    EXPECT_EQ(empty.value, map({{"items", engine::EncodableList{}},
                                {"hasImage", false},
                                {"truncated", false},
                                {"rejected", false}}));

    // The prepared result stays in place for the later calls, so the busy and failed cases below
    // run with an image ready.
    clipboard.next.items.push_back(ClipboardImageItem{{1, 2, 3}, "image-collee.png"});
    clipboard.next.hasImage = true;
    clipboard.next.truncated = true;
    const Answer one = callClipboard(clipboard, "readImages");
    const engine::EncodableValue item = map({{"bytes", std::vector<std::uint8_t>{1, 2, 3}}, {"name", "image-collee.png"}});
    EXPECT_EQ(one.value, map({{"items", engine::EncodableList{item}},
                              {"hasImage", true},
                              {"truncated", true},
                              {"rejected", false}}));

    clipboard.open = false;
    const Answer busy = callClipboard(clipboard, "readImages");
    EXPECT_EQ(busy.code, "clipboard_busy");
    EXPECT_EQ(busy.message, "Le presse-papiers est occupe. Reessayez.");

    // The clipboard is still marked busy, but the fake throws before it returns that, so the
    // handler sees the exception and must turn it into an error reply.
    clipboard.throws = true;
    const Answer failed = callClipboard(clipboard, "readImages");
    EXPECT_EQ(failed.code, "clipboard_read_failed");
    EXPECT_EQ(failed.message, "Impossible de lire cette image du presse-papiers.");

    EXPECT_EQ(callClipboard(clipboard, "readText").kind, "notImplemented");
}

namespace {

// Plays the start-up setting. Each requested value is recorded whatever the outcome, but the state
// changes only when the outcome is done, as with a setting the system refuses to write.
class FakeStartup final : public StartupRegistry {
public:
    bool isEnabled() override { return enabled; }
    StartupChange setEnabled(bool value) override
    {
        calls.push_back(value);
        if (outcome == StartupChange::done)
            enabled = value;
        return outcome;
    }
    bool enabled = false;
    StartupChange outcome = StartupChange::done;
    std::vector<bool> calls;
};

// Runs one call and returns its reply; without a reply, the kind is empty and matches none of the
// expected ones.
Answer callStartup(FakeStartup& startup, const std::string& method, engine::EncodableValue arguments = {})
{
    std::optional<Answer> answer;
    auto result = recorder(answer);
    answerStartupCall(startup, engine::MethodCall{method, arguments}, *result);
    return answer.value_or(Answer{});
}

} // namespace

TEST(StartupChannel, BareBooleanSwitchesAndEachFailureHasItsMessage)
{
    FakeStartup startup;
    EXPECT_EQ(callStartup(startup, "isEnabled").value, engine::EncodableValue(false));
    // The argument is the boolean itself, not a map with a key. Reading the state again shows that
    // the change reached the setting.
    EXPECT_EQ(callStartup(startup, "setEnabled", true).kind, "success");
    EXPECT_EQ(callStartup(startup, "isEnabled").value, engine::EncodableValue(true));

    // Text, null, the number 1 and a map holding a boolean are all refused: nothing is converted
    // to a boolean.
    for (const engine::EncodableValue& wrong : {engine::EncodableValue("true"), engine::EncodableValue(),
                                                engine::EncodableValue(std::int32_t(1)), map({{"enabled", true}})}) {
        const Answer answer = callStartup(startup, "setEnabled", wrong);
        EXPECT_EQ(answer.code, "invalid_argument");
        EXPECT_EQ(answer.message, "La valeur de démarrage est invalide.");
    }
    // The single call is the successful one above, so none of the wrong values reached the
    // setting.
    EXPECT_EQ(startup.calls.size(), 1u);

    // The failures share one error code and differ only in the message, so the message is what
    // tells them apart.
    const std::vector<std::pair<StartupChange, std::string>> failures = {
        {StartupChange::settingUnavailable, "Impossible d’ouvrir le réglage de démarrage Windows."},
        {StartupChange::executableUnknown, "Impossible de localiser Quorvane."},
        {StartupChange::refused, "Windows a refusé la modification du démarrage automatique."},
    };
    for (const auto& [outcome, message] : failures) {
        startup.outcome = outcome;
        const Answer answer = callStartup(startup, "setEnabled", false);
        EXPECT_EQ(answer.code, "startup_registry_error");
        EXPECT_EQ(answer.message, message);
    }
    EXPECT_EQ(callStartup(startup, "toggle").kind, "notImplemented");
}

namespace {

// Notes each icon it is asked to apply, including those that then fail to load.
class FakeIcons final : public AppIconTarget {
public:
    bool applyIcon(int resource) override
    {
        applied.push_back(resource);
        return loads;
    }
    std::vector<int> applied;
    bool loads = true;
};

// The current icon belongs to the caller and is passed by reference, so it lasts from one call to
// the next and the test can read or change it in between.
Answer callIcon(FakeIcons& icons, int& current, const std::string& method, engine::EncodableValue arguments = {})
{
    std::optional<Answer> answer;
    auto result = recorder(answer);
    answerAppIconCall(icons, current, engine::MethodCall{method, arguments}, *result);
    return answer.value_or(Answer{});
}

} // namespace

TEST(AppIconChannel, StatusAndSetFollowTheTwentyFourKeys)
{
    FakeIcons icons;
    int current = defaultAppIcon;
    EXPECT_EQ(callIcon(icons, current, "status").value,
              map({{"supported", true}, {"confirmed", true}, {"key", "midnight"}}));

    // Keys must match exactly: a capital letter or a trailing space is enough for a refusal, and a
    // number is not taken in place of a key.
    for (const engine::EncodableValue& wrong : {engine::EncodableValue("Ocean"), engine::EncodableValue("ocean "),
                                                engine::EncodableValue(std::int32_t(102)), engine::EncodableValue()}) {
        const Answer answer = callIcon(icons, current, "set", wrong);
        EXPECT_EQ(answer.code, "invalid_icon");
        EXPECT_EQ(answer.message, "Icone inconnue.");
    }
    EXPECT_TRUE(icons.applied.empty());

    EXPECT_EQ(callIcon(icons, current, "set", "midnight_blue").value, engine::EncodableValue("midnight_blue"));
    EXPECT_EQ(current, 122);
    // A failed load must leave the current icon as it was, at 122, so that the status goes on
    // naming the icon really shown.
    icons.loads = false;
    const Answer missing = callIcon(icons, current, "set", "carbon");
    EXPECT_EQ(missing.code, "icon_missing");
    EXPECT_EQ(missing.message, "Icone indisponible.");
    EXPECT_EQ(current, 122);
    EXPECT_EQ(callIcon(icons, current, "status").value,
              map({{"supported", true}, {"confirmed", true}, {"key", "midnight_blue"}}));
    // 99 belongs to no key. The status still succeeds, with an empty key and confirmed set to
    // false.
    current = 99;
    EXPECT_EQ(callIcon(icons, current, "status").value, map({{"supported", true}, {"confirmed", false}, {"key", ""}}));
    EXPECT_EQ(callIcon(icons, current, "reset").kind, "notImplemented");
}

// Two limits apply in turn: only the first 64 entries are examined, and at most eight of the files
// that pass are kept, in their original order.
TEST(FileDropFilter, KeepsTheFirstEightPlainLocalFilesAmongTheFirstSixtyFour)
{
    std::vector<std::u16string> entries;
    // Letters follow the index, so entry 0 is fA and entry 7 is fH. That makes the first eight
    // names distinct and shows which entries were kept.
    for (int i = 0; i < 100; ++i)
        entries.push_back(u"C:\\d\\f" + std::u16string(1, char16_t(u'A' + i % 26)) + u".txt");
    const auto inspectAll = [](const std::u16string&) { return DroppedObject::file; };
    const auto many = FilterDroppedPaths(entries, true, inspectAll);
    ASSERT_EQ(many.size(), 8u);
    EXPECT_EQ(many[0], "C:\\d\\fA.txt");
    EXPECT_EQ(many[7], "C:\\d\\fH.txt");

    // Entries after the 64th are never looked at, even when the earlier ones are all refused.
    std::vector<std::u16string> late(64, u"\\\\server\\share\\a.png");
    late.push_back(u"C:\\late.png");
    EXPECT_TRUE(FilterDroppedPaths(late, true, inspectAll).empty());

    // The first four entries are refused by their form: network, relative, a bare drive and empty.
    // The next four have a valid form and depend on what the inspection reports.
    const std::vector<std::u16string> mixed = {
        u"\\\\server\\share\\a.png", u"relative\\b.png", u"C:", u"", u"D:\\folder.png", u"E:\\link.png",
        u"F:\\net.png", u"G:\\gone.png", u"C:\\ok.lnk", u"/home/a.png",
    };
    const auto inspect = [](const std::u16string& path) {
        if (path == u"D:\\folder.png")
            return DroppedObject::folder;
        if (path == u"E:\\link.png")
            return DroppedObject::link;
        if (path == u"F:\\net.png")
            return DroppedObject::networkDrive;
        if (path == u"G:\\gone.png")
            return DroppedObject::missing;
        // The malformed paths are reported as files too, so only the check on their form can
        // refuse them.
        return DroppedObject::file;
    };
    // The shortcut is kept because the inspection calls it a file; its extension plays no part.
    EXPECT_EQ(FilterDroppedPaths(mixed, true, inspect), std::vector<std::string>{"C:\\ok.lnk"});
    // With false the rules are those of Linux paths: the same list then keeps only the entry that
    // starts with a slash, and the drive paths drop out.
    EXPECT_EQ(FilterDroppedPaths(mixed, false, inspect), std::vector<std::string>{"/home/a.png"});
    // A path that is not valid UTF-16 is passed on empty; the application ignores it.
    EXPECT_EQ(FilterDroppedPaths({std::u16string(u"C:\\a") + char16_t(0xD800)}, true, inspectAll),
              std::vector<std::string>{""});
}

namespace {

// Plays the tray. A message is recorded even when the tray is unavailable, and the return value
// says whether it could be shown.
class FakeTray final : public TrayMessageTarget {
public:
    bool trayMessagesAvailable() override { return available; }
    bool showTrayMessage(const std::string& title, const std::string& body) override
    {
        shown.emplace_back(title, body);
        return available;
    }
    bool available = true;
    std::vector<std::pair<std::string, std::string>> shown;
};

Answer callTray(FakeTray& tray, const std::string& method, engine::EncodableValue arguments = {})
{
    std::optional<Answer> answer;
    auto result = recorder(answer);
    answerTrayMessageCall(tray, engine::MethodCall{method, arguments}, *result);
    return answer.value_or(Answer{});
}

} // namespace

TEST(TrayNotificationChannel, ShowsTwoTextsAndSaysWhenNoTrayCan)
{
    FakeTray tray;
    EXPECT_EQ(callTray(tray, "available").value, engine::EncodableValue(true));
    // The title and the body arrive in a map and must reach the tray unchanged, accents and the
    // middle dot included.
    EXPECT_EQ(callTray(tray, "showMessage", map({{"title", "noah · Général"}, {"body", "Salut"}})).value,
              engine::EncodableValue(true));
    ASSERT_EQ(tray.shown.size(), 1u);
    EXPECT_EQ(tray.shown[0], std::make_pair(std::string("noah · Général"), std::string("Salut")));

    // A missing body, a body that is not text, a bare text and null are each refused; the count
    // below shows that none reached the tray.
    for (const engine::EncodableValue& wrong : {map({{"title", "t"}}), map({{"title", "t"}, {"body", std::int32_t(3)}}),
                                                engine::EncodableValue("t"), engine::EncodableValue()})
        EXPECT_EQ(callTray(tray, "showMessage", wrong).code, "invalid_message");
    EXPECT_EQ(tray.shown.size(), 1u);

    tray.available = false;
    EXPECT_EQ(callTray(tray, "available").value, engine::EncodableValue(false));
    // A tray that cannot show the message is a normal reply with the value false, not an error, so
    // the caller can tell it from bad arguments.
    EXPECT_EQ(callTray(tray, "showMessage", map({{"title", "t"}, {"body", "b"}})).value, engine::EncodableValue(false));
    EXPECT_EQ(callTray(tray, "hide").kind, "notImplemented");
}
