/*
 * Checks when RefPtr changes an object's count and at which moment the object dies, and that
 * TargetAction forwards its arguments and holds its target. A Probe appends its id to a log when
 * destroyed, so an empty log means the object still lives and the order of ids is the order of
 * destruction.
 */
#include "base/ref_object.h"

#include <gtest/gtest.h>

#include <vector>

namespace qel {
namespace {

// Records its own destruction so a test can tell exactly when it happened.
class Probe : public RefObject {
 public:
  explicit Probe(std::vector<int>* log, int id = 0) : log_(log), id_(id) {}
  ~Probe() override { log_->push_back(id_); }

 private:
  // Borrowed, and written from the destructor, so the log must be declared before any reference to
  // the probe: locals are destroyed in reverse order.
  std::vector<int>* log_;
  int id_;
};

TEST(RefPtrTest, NewObjectGetsItsFirstCountFromTheFirstReference) {
  std::vector<int> log;
  auto* raw = new Probe(&log);
  EXPECT_EQ(raw->RefCount(), 0);
  RefPtr<Probe> p(raw);
  EXPECT_EQ(raw->RefCount(), 1);
  RefPtr<Probe> q = p;
  EXPECT_EQ(raw->RefCount(), 2);
}

TEST(RefPtrTest, SelfAssignmentKeepsTheObject) {
  std::vector<int> log;
  RefPtr<Probe> p = MakeRef<Probe>(&log);
  Probe* raw = p.get();
  RefPtr<Probe>& alias = p;
  // Self-assignment goes through Reset, which takes the count from 1 to 2 and back to 1. Releasing
  // first would reach 0 and delete the object.
  p = alias;
  EXPECT_EQ(p.get(), raw);
  EXPECT_EQ(raw->RefCount(), 1);
  p.Reset(raw);
  EXPECT_EQ(raw->RefCount(), 1);
  RefPtr<Probe> other = p;
  p = other;  // another reference to the same object
  EXPECT_EQ(raw->RefCount(), 2);
  EXPECT_TRUE(log.empty());
}

TEST(RefPtrTest, LastReleaseDestroysInsideTheCall) {
  std::vector<int> log;
  RefPtr<Probe> p = MakeRef<Probe>(&log, 7);
  RefPtr<Probe> q = p;
  p = nullptr;
  EXPECT_TRUE(log.empty());
  q.Reset(nullptr);
  ASSERT_EQ(log.size(), 1u);  // gone before Reset returned
  EXPECT_EQ(log[0], 7);
  EXPECT_FALSE(q);
}

TEST(RefPtrTest, AssigningReleasesTheOldObjectAfterCountingTheNew) {
  std::vector<int> log;
  RefPtr<Probe> p = MakeRef<Probe>(&log, 1);
  // The right side is complete before the assignment starts. The move then stores object 2 and
  // releases object 1, so only 1 is logged.
  p = MakeRef<Probe>(&log, 2);
  EXPECT_EQ(log, std::vector<int>{1});
  { RefPtr<Probe> scoped = std::move(p); }
  // The move left p empty and gave its only count to scoped, so object 2 died at the closing
  // brace.
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(RefPtrTest, DerivedConvertsToBaseAndKeepsOneCount) {
  std::vector<int> log;
  RefPtr<Probe> derived = MakeRef<Probe>(&log);
  RefPtr<RefObject> base = derived;
  EXPECT_EQ(base->RefCount(), 2);
  derived = nullptr;
  EXPECT_TRUE(log.empty());
  // The last release goes through RefPtr<RefObject>; ~Probe still runs because the base destructor
  // is virtual.
  base = nullptr;
  EXPECT_EQ(log.size(), 1u);
}

TEST(RefPtrTest, DestructorReachingBackSeesTheNewValue) {
  // An object whose destructor reads the reference that is dropping it.
  struct Watcher : RefObject {
    RefPtr<RefObject>* slot = nullptr;
    RefObject** out = nullptr;
    ~Watcher() override { *out = slot->get(); }
  };
  // Neither null nor a real object, so a null at the end proves that the destructor wrote it. It
  // is only compared, never dereferenced.
  RefObject* seen = reinterpret_cast<RefObject*>(1);
  RefPtr<RefObject> slot;
  auto* w = new Watcher;
  w->slot = &slot;
  w->out = &seen;
  slot.Reset(w);
  slot.Reset(nullptr);
  EXPECT_EQ(seen, nullptr);
}

TEST(TargetActionTest, PassesTargetAndArgumentsInOrder) {
  std::vector<int> log;
  RefPtr<Probe> target = MakeRef<Probe>(&log);
  struct Seen {
    RefObject* target;
    intptr_t a, b;
  };
  // Static because TargetAction takes a plain function pointer: a lambda with captures does not
  // convert to one, but a lambda without captures may use a static local.
  static Seen seen;
  RefPtr<Action> action = MakeRef<TargetAction>(
      target, [](RefObject* t, intptr_t a, intptr_t b) -> intptr_t {
        seen = {t, a, b};
        return 42;
      });
  EXPECT_EQ(action->Invoke(3, 9), 42);
  EXPECT_EQ(seen.target, target.get());
  EXPECT_EQ(seen.a, 3);
  EXPECT_EQ(seen.b, 9);
}

TEST(TargetActionTest, KeepsItsTargetAliveUntilTheCommandGoes) {
  std::vector<int> log;
  RefPtr<Probe> target = MakeRef<Probe>(&log, 5);
  RefPtr<Action> action = MakeRef<TargetAction>(
      target, [](RefObject* t, intptr_t, intptr_t) -> intptr_t { return t->RefCount(); });
  target = nullptr;
  EXPECT_TRUE(log.empty());
  // The count was 2 with target and the command, and 1 once target let go. The function receives a
  // raw pointer, so the call itself adds none.
  EXPECT_EQ(action->Invoke(0, 0), 1);  // only the command holds it now
  action = nullptr;
  EXPECT_EQ(log, std::vector<int>{5});
}

}  // namespace
}  // namespace qel
