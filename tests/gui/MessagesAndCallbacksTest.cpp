// The toolkit's broadcast messages and the callback objects windows call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/StringPairList.h"
#include "gui/Callback.h"
#include "gui/GuiMessages.h"

namespace {

TEST(GuiMessagesTest, TypeIdsAreRegisteredTogetherInOrder) {
  const int32_t first = ql::GetChangedAntiAliasingMessageId();
  EXPECT_EQ(first + 1, ql::GetCharacterTypedMessageId());
  EXPECT_EQ(first + 2, ql::GetDoIdleProcessingMessageId());
  EXPECT_EQ(first + 3, ql::GetPlaySoundMessageId());
  // The names are the ones every other module finds them by.
  EXPECT_EQ(first, ql::GetMessageId("CChangedAntiAliasingMessage"));
  EXPECT_EQ(first + 1, ql::GetMessageId("cCharacterTypedMessage"));
  EXPECT_EQ(first + 3, ql::GetMessageId("CPlaySoundMessage"));
  EXPECT_STREQ("CDoIdleProcessingMessage", ql::GetMessageNameList().GetName(first + 2));
}

// Takes the typed codes it is given; records every message.
class Listener : public ql::CMessageListener {
 public:
  std::vector<int> takeCodes;
  std::vector<std::string> seen;
  bool HandleMessage(ql::CMessage& message) override {
    if (message.GetTypeId() == ql::GetCharacterTypedMessageId()) {
      const int code = static_cast<ql::CCharacterTypedMessage&>(message).GetCode();
      seen.push_back("typed " + std::to_string(code));
      for (int take : takeCodes)
        if (take == code) return true;
      return false;
    }
    if (message.GetTypeId() == ql::GetPlaySoundMessageId()) {
      seen.push_back(std::string("sound ") + static_cast<ql::CPlaySoundMessage&>(message).GetFileName().GetText());
      return false;
    }
    if (message.GetTypeId() == ql::GetChangedAntiAliasingMessageId()) seen.push_back("anti-aliasing");
    return false;
  }
};

TEST(GuiMessagesTest, SendersReachTheListenersAndAnswerForThem) {
  // Nobody listens: every send answers false.
  EXPECT_FALSE(ql::SendCharacterTyped('a'));
  EXPECT_FALSE(ql::SendPlaySound(ql::kSoundPlayerError));
  EXPECT_FALSE(ql::SendChangedAntiAliasing());

  Listener listener;
  listener.takeCodes = {27};
  ql::GetMessageListeners().AddListener(&listener);
  EXPECT_FALSE(ql::SendCharacterTyped('a'));
  EXPECT_TRUE(ql::SendCharacterTyped(27));
  EXPECT_FALSE(ql::SendPlaySound(ql::kSoundButtonAction));
  EXPECT_FALSE(ql::SendPlaySound(ql::kSoundButtonSwitch));
  EXPECT_FALSE(ql::SendChangedAntiAliasing());
  ql::GetMessageListeners().RemoveListener(&listener);
  EXPECT_FALSE(ql::SendCharacterTyped(27));

  const std::vector<std::string> expected = {"typed 97", "typed 27", "sound UI/Button Action.wav",
                                             "sound UI/Button Switch.wav", "anti-aliasing"};
  EXPECT_EQ(expected, listener.seen);
}

struct FunctionLog {
  std::vector<uintptr_t> calls;
};
FunctionLog g_functionLog;
bool RecordAndAnswerOdd(uintptr_t value) {
  g_functionLog.calls.push_back(value);
  return value % 2 == 1;
}

class Owner {
 public:
  bool enabled = true;
  int clicks = 0;
  bool Click() { return ++clicks == 1; }
  bool IsEnabled() { return enabled; }
};

TEST(CallbackTest, FunctionCallbacksPassTheirUserValue) {
  g_functionLog.calls.clear();
  int object = 0;
  const uintptr_t pointerValue = reinterpret_cast<uintptr_t>(&object) | 1;  // a whole pointer survives
  struct Case {
    uintptr_t value;
    bool answer;
  } cases[] = {{0, false}, {7, true}, {pointerValue, true}};
  for (const Case& c : cases) {
    std::unique_ptr<ql::CCallback> callback = std::make_unique<ql::CFunctionCallback>(RecordAndAnswerOdd, c.value);
    EXPECT_EQ(c.answer, callback->Invoke()) << c.value;
    EXPECT_FALSE(callback->HasEnabledQuery());
    EXPECT_TRUE(callback->QueryEnabled());
  }
  EXPECT_EQ((std::vector<uintptr_t>{0, 7, pointerValue}), g_functionLog.calls);
  EXPECT_FALSE(ql::CFunctionCallback(nullptr, 3).Invoke());
}

TEST(CallbackTest, MethodCallbacksWithAndWithoutAnEnabledQuery) {
  Owner owner;
  std::unique_ptr<ql::CCallback> plain = std::make_unique<ql::CMethodCallback<Owner>>(&owner, &Owner::Click);
  std::unique_ptr<ql::CCallback> queried =
      std::make_unique<ql::CMethodCallback<Owner>>(&owner, &Owner::Click, &Owner::IsEnabled);
  EXPECT_TRUE(plain->Invoke());    // the first click answers true
  EXPECT_FALSE(queried->Invoke());  // the second false: the answer is the method's
  EXPECT_EQ(2, owner.clicks);

  EXPECT_FALSE(plain->HasEnabledQuery());
  EXPECT_TRUE(queried->HasEnabledQuery());
  for (bool enabled : {true, false}) {
    owner.enabled = enabled;
    EXPECT_TRUE(plain->QueryEnabled()) << enabled;
    EXPECT_EQ(enabled, queried->QueryEnabled()) << enabled;
  }
}

}  // namespace
