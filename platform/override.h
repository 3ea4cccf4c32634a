#pragma once
// Putting another implementation of a platform service in place for a while:
// the desktop's dialogs, message boxes, opener and menus are the defaults, and
// tests (or a run without anyone at the screen) put recorders in their place.
//
//   platform::RecordingOpener opener;
//   platform::Override<platform::Opener> useIt(&opener);
//   ... every platform::ShowURL now reaches the recorder ...
//
// Overrides nest: the one made last is in effect, and each one gives back the
// previous one when it ends. Installing nullptr brings back the default for
// the override's lifetime. Nothing is owned.
namespace platform {

template <class Service>
class Override {
 public:
  explicit Override(Service* replacement) : previous_(Slot()) { Slot() = replacement; }
  ~Override() { Slot() = previous_; }
  Override(const Override&) = delete;
  Override& operator=(const Override&) = delete;

  // The replacement in effect, or nullptr for the default.
  static Service* Current() { return Slot(); }

 private:
  static Service*& Slot() {
    static Service* installed = nullptr;
    return installed;
  }
  Service* previous_;
};

}  // namespace platform
