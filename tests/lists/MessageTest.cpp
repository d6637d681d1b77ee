// Message type ids by name and the broadcast over the listener list.
#include <gtest/gtest.h>

#include <vector>

#include "core/Message.h"
#include "core/StringPairList.h"

namespace {

// Checks that message names get consecutive ids in the order they are first asked for, and that a
// broadcast calls its listeners in order and ORs their answers. Names stay registered for the
// whole process, so ids are measured from a first id. The broadcast tests mostly build their own
// listener lists, and the listeners write into one vector that the test then compares.
TEST(MessageIdTest, IdsByFirstRequestIgnoringCase) {
  // Names of this test only; ids of types registered at load come before them.
  const int32_t first = ql::GetMessageId("CListsTestFirstMessage");
  struct Case {
    const char* name;
    int32_t offset;  // from the first id
  } cases[] = {
      {"CListsTestFirstMessage", 0}, {"clistsTESTfirstmessage", 0}, {"CListsTestSecondMessage", 1},
      {"CListsTestFirstMessage", 0}, {"CListsTestThirdMessage", 2},  {"CLISTSTESTSECONDMESSAGE", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(first + c.offset, ql::GetMessageId(c.name)) << c.name;
  ql::CStringPairList& names = ql::GetMessageNameList();
  // Six requests used three different names, so three entries were added. An id is also the index
  // of its name in this list.
  EXPECT_EQ(first + 3, names.GetCount());
  EXPECT_STREQ("CListsTestSecondMessage", names.GetName(first + 1)) << "kept as first asked";
}

// Each call is logged as id * 1000 + type, so listener 2 receiving type 7 logs 2007. The vector is
// borrowed and must outlive the listener.
class RecordingListener : public ql::CMessageListener {
 public:
  RecordingListener(std::vector<int>* calls, int id, bool answer) : calls_(calls), id_(id), answer_(answer) {}
  bool HandleMessage(ql::CMessage& message) override {
    calls_->push_back(id_ * 1000 + message.GetTypeId());
    return answer_;
  }

 private:
  std::vector<int>* calls_;
  int id_;
  bool answer_;
};

TEST(MessageBroadcastTest, ProcessListIsEmptyAndAnswersFalse) {
  ql::CMessage message(ql::GetMessageId("CListsTestFirstMessage"));
  EXPECT_FALSE(message.IsHandled());
  EXPECT_EQ(0u, ql::GetMessageListeners().GetCount());
  EXPECT_FALSE(ql::GetMessageListeners().Broadcast(message));
}

TEST(MessageBroadcastTest, EveryListenerInOrderAnswersOred) {
  struct Case {
    std::vector<bool> answers;
    bool expected;
  } cases[] = {{{}, false}, {{false}, false}, {{true}, true}, {{true, false, false}, true}, {{false, false, true}, true},
               {{false, false}, false}};
  for (const Case& c : cases) {
    std::vector<int> calls;
    std::vector<RecordingListener> listeners;
    // The list is given pointers to elements of this vector. Without the reserve, a later
    // emplace_back could move the elements and leave those pointers dangling.
    listeners.reserve(c.answers.size());
    ql::CMessageListenerList list;
    for (size_t i = 0; i < c.answers.size(); ++i) {
      listeners.emplace_back(&calls, int(i) + 1, c.answers[i]);
      list.AddListener(&listeners.back());
    }
    ql::CMessage message(7);
    EXPECT_EQ(c.expected, list.Broadcast(message));
    std::vector<int> expectedCalls;
    for (size_t i = 0; i < c.answers.size(); ++i) expectedCalls.push_back(int(i + 1) * 1000 + 7);
    // For the answers true, false, false this is 1007, 2007, 3007: a true answer does not end the
    // broadcast early.
    EXPECT_EQ(expectedCalls, calls) << "all listeners, in order";
  }
}

TEST(MessageBroadcastTest, RemovedListenerIsNotCalled) {
  std::vector<int> calls;
  // The removed listener is the one that answers true, so a false result shows that its answer is
  // not counted either.
  RecordingListener a(&calls, 1, false), b(&calls, 2, true);
  ql::CMessageListenerList list;
  list.AddListener(&a);
  list.AddListener(&b);
  list.RemoveListener(&b);
  ql::CMessage message(3);
  EXPECT_FALSE(list.Broadcast(message));
  EXPECT_EQ(std::vector<int>{1003}, calls);
}

}  // namespace
