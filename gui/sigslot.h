// Signals and slots without arguments: a signal keeps a list of connections
// (an object and one of its member functions) and calls them in turn when it
// is emitted. A receiving object derives from has_slots and remembers the
// signals it is connected to, so a connection is undone from both sides when
// either side goes away. Every signal and every receiver has a re-entrant lock
// of its own: the main window emits on the refresh path while windows connect
// and disconnect on the UI thread.
//
// Lock order: connect, disconnect, disconnectAll and emit take the signal's
// lock and then the receiver's. A receiver going away never holds its own lock
// while it takes a signal's: it empties its sender set under its lock, lets go
// of it, and then asks each former sender to drop it. Two threads can
// therefore never wait on each other's locks.
//
// Emit holds the signal's lock while each slot runs, so a disconnect from
// another thread waits until a running slot has returned. A receiver whose
// slot may run on another thread therefore leaves its signals first thing in
// its own destructor (before its members go away; has_slots' destructor runs
// last), and sets up whatever its slot reads before it connects. Destroying a
// receiver while another thread destroys a signal it is still connected to
// is, as for any object, not allowed: disconnect first.
#pragma once
#include <iterator>
#include <list>
#include <mutex>
#include <set>
#include <vector>

namespace sigslot {

// One re-entrant lock per object.
class multi_threaded_local {
 public:
  multi_threaded_local() = default;
  // A copy gets a lock of its own.
  multi_threaded_local(const multi_threaded_local&) {}
  multi_threaded_local& operator=(const multi_threaded_local&) { return *this; }
  virtual ~multi_threaded_local() = default;
  virtual void lock() { mutex_.lock(); }
  virtual void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

template <class mt_policy>
class ScopedLock {
 public:
  explicit ScopedLock(mt_policy* policy) : policy_(policy) { policy_->lock(); }
  ~ScopedLock() { policy_->unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  mt_policy* policy_;
};

template <class mt_policy>
class has_slots;

template <class mt_policy = multi_threaded_local>
class _signal_base : public mt_policy {
 public:
  virtual void dropTarget(has_slots<mt_policy>* holder) = 0;
  virtual void copyTarget(const has_slots<mt_policy>* oldHolder, has_slots<mt_policy>* newHolder) = 0;
};

template <class mt_policy = multi_threaded_local>
class has_slots : public mt_policy {
 public:
  has_slots() = default;
  has_slots(const has_slots&) = delete;
  has_slots& operator=(const has_slots&) = delete;
  ~has_slots() override { disconnectAllSignals(); }

  void addSender(_signal_base<mt_policy>* sender) {
    ScopedLock<mt_policy> guard(this);
    senders_.insert(sender);
  }
  void removeSender(_signal_base<mt_policy>* sender) {
    ScopedLock<mt_policy> guard(this);
    senders_.erase(sender);
  }
  void disconnectAllSignals() {
    std::set<_signal_base<mt_policy>*> former;
    {
      ScopedLock<mt_policy> guard(this);
      former.swap(senders_);
    }
    for (auto* sender : former) sender->dropTarget(this);
  }
  bool connectedTo(const _signal_base<mt_policy>* sender) {
    ScopedLock<mt_policy> guard(this);
    return senders_.count(const_cast<_signal_base<mt_policy>*>(sender)) != 0;
  }

 private:
  std::set<_signal_base<mt_policy>*> senders_;
};

template <class mt_policy = multi_threaded_local>
class _connection_base0 {
 public:
  virtual ~_connection_base0() = default;
  virtual has_slots<mt_policy>* target() const = 0;
  virtual void invoke() = 0;
  virtual _connection_base0* clone() const = 0;
  virtual _connection_base0* duplicate(has_slots<mt_policy>* newHolder) const = 0;
};

template <class dest_type, class mt_policy = multi_threaded_local>
class _connection0 : public _connection_base0<mt_policy> {
 public:
  _connection0(dest_type* object, void (dest_type::*method)()) : object_(object), method_(method) {}
  has_slots<mt_policy>* target() const override { return object_; }
  void invoke() override { (object_->*method_)(); }
  _connection_base0<mt_policy>* clone() const override { return new _connection0(*this); }
  _connection_base0<mt_policy>* duplicate(has_slots<mt_policy>* newHolder) const override {
    return new _connection0(static_cast<dest_type*>(newHolder), method_);
  }

 private:
  dest_type* object_;
  void (dest_type::*method_)();
};

template <class mt_policy = multi_threaded_local>
class _signal_base0 : public _signal_base<mt_policy> {
 public:
  using Connections = std::list<_connection_base0<mt_policy>*>;

  _signal_base0() = default;
  _signal_base0(const _signal_base0&) = delete;
  _signal_base0& operator=(const _signal_base0&) = delete;
  ~_signal_base0() override { disconnectAll(); }

  void disconnect(has_slots<mt_policy>* holder) {
    ScopedLock<mt_policy> guard(this);
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      if ((*it)->target() != holder) continue;
      delete *it;
      erase(it);
      holder->removeSender(this);
      return;
    }
  }

  void disconnectAll() {
    ScopedLock<mt_policy> guard(this);
    for (auto* connection : connections_) {
      if (has_slots<mt_policy>* holder = connection->target()) holder->removeSender(this);
      delete connection;
    }
    connections_.clear();
    for (auto* next : walks_) *next = connections_.end();
  }

  void dropTarget(has_slots<mt_policy>* holder) override {
    ScopedLock<mt_policy> guard(this);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto following = std::next(it);
      if ((*it)->target() == holder) {
        delete *it;
        erase(it);
      }
      it = following;
    }
  }

  void copyTarget(const has_slots<mt_policy>* oldHolder, has_slots<mt_policy>* newHolder) override {
    ScopedLock<mt_policy> guard(this);
    Connections copies;
    for (auto* connection : connections_)
      if (connection->target() == oldHolder) copies.push_back(connection->duplicate(newHolder));
    if (copies.empty()) return;
    connections_.splice(connections_.end(), copies);
    newHolder->addSender(this);
  }

  std::size_t connectionCount() {
    ScopedLock<mt_policy> guard(this);
    return connections_.size();
  }

 protected:
  // Each running emit (an emit may run inside a slot) keeps its next position
  // here, so a slot may remove any connection, its own or the next one.
  void erase(typename Connections::iterator it) {
    for (auto* next : walks_)
      if (*next == it) ++*next;
    connections_.erase(it);
  }

  Connections connections_;
  std::vector<typename Connections::iterator*> walks_;
};

template <class mt_policy = multi_threaded_local>
class signal0 : public _signal_base0<mt_policy> {
 public:
  template <class dest_type, class method_owner>
  void connect(dest_type* object, void (method_owner::*method)()) {
    ScopedLock<mt_policy> guard(this);
    this->connections_.push_back(new _connection0<dest_type, mt_policy>(object, method));
    object->addSender(this);
  }

  // Runs every slot in connection order, the lock held throughout; a slot may
  // disconnect itself or others. A connection made during the walk is
  // called by this emit when it lands after the current position.
  void emit() {
    ScopedLock<mt_policy> guard(this);
    auto next = this->connections_.begin();
    this->walks_.push_back(&next);
    while (next != this->connections_.end()) {
      auto current = next++;
      (*current)->invoke();
    }
    this->walks_.pop_back();
  }
  void operator()() { emit(); }
};

}  // namespace sigslot
