// Counted objects: every heap object of the game except the application
// object, the game controller and the GDI canvas is a RefObject held through
// RefPtr. Counts are plain integers: everything runs on the one program thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qel {

class RefObject {
 public:
  RefObject() = default;
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;
  virtual ~RefObject() = default;

  void AddRef() { ++ref_count_; }
  // Destroys the object inside this call when the count drops below 1.
  void Release() {
    if (--ref_count_ < 1) delete this;
  }
  int32_t RefCount() const { return ref_count_; }

 private:
  int32_t ref_count_ = 0;  // 0 until the first RefPtr takes the object
};

template <typename T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  // Takes a count on a raw object (a new object gets its first count here).
  explicit RefPtr(T* object) : ptr_(object) {
    if (ptr_) ptr_->AddRef();
  }
  RefPtr(const RefPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  RefPtr(RefPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(const RefPtr<U>& other) : ptr_(other.get()) {
    if (ptr_) ptr_->AddRef();
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(RefPtr<U>&& other) noexcept : ptr_(other.Detach()) {}

  ~RefPtr() {
    if (ptr_) ptr_->Release();
  }

  RefPtr& operator=(const RefPtr& other) {
    Reset(other.ptr_);
    return *this;
  }
  RefPtr& operator=(RefPtr&& other) noexcept {
    if (this != &other) {
      T* old = ptr_;
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr& operator=(const RefPtr<U>& other) {
    Reset(other.get());
    return *this;
  }
  RefPtr& operator=(std::nullptr_t) {
    Reset(nullptr);
    return *this;
  }

  // The new object is counted before the old one is released, so handing a
  // reference the object it already holds never destroys it. The new pointer
  // is stored before the release, so an old object whose destructor reaches
  // back through this reference finds the new value, never a freed one.
  void Reset(T* object) {
    if (object) object->AddRef();
    T* old = ptr_;
    ptr_ = object;
    if (old) old->Release();
  }

  // Gives up the count without releasing it (for moves between types).
  T* Detach() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  template <typename U>
  friend bool operator==(const RefPtr& a, const RefPtr<U>& b) {
    return a.get() == b.get();
  }
  friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Wraps a new object at once, so no raw owning pointer is ever left about.
template <typename T, typename... Args>
RefPtr<T> MakeRef(Args&&... args) {
  return RefPtr<T>(new T(std::forward<Args>(args)...));
}

// A counted command with one operation. The two word arguments and the result
// mean what the caller and the command agree on (the message screen passes
// none; the picture chooser passes a pointer to the chosen path).
class Action : public RefObject {
 public:
  virtual intptr_t Invoke(intptr_t a, intptr_t b) = 0;
};

// The general command: calls a plain function on a counted target, which it
// keeps alive for as long as the command exists.
class TargetAction : public Action {
 public:
  using Function = intptr_t (*)(RefObject* target, intptr_t a, intptr_t b);

  TargetAction(RefPtr<RefObject> target, Function function)
      : target(std::move(target)), function(function) {}

  intptr_t Invoke(intptr_t a, intptr_t b) override { return function(target.get(), a, b); }

  RefPtr<RefObject> target;
  Function function;
};

}  // namespace qel
