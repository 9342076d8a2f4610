#pragma once
// Checks of the service interfaces, shared by the tables of the areas: an
// argument of any type, an implementation base that notes its calls, and
// one row per interface with the checks that row runs.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qrltest {

// Stands for any argument: a value of whatever type the parameter takes,
// one per type, which no implementation here touches.
struct AnyArgument {
  template <class T>
  operator T&() const {
    static T value{};
    return value;
  }
};
inline const AnyArgument any;

// What a test implementation was asked, in order.
class Calls {
 public:
  explicit Calls(int tag = 0) : m_tag(tag) {}
  int tag() const { return m_tag; }
  const std::vector<int>& made() const { return m_made; }

 protected:
  int hit(int slot) {
    m_made.push_back(slot);
    return slot;
  }

 private:
  int m_tag;
  std::vector<int> m_made;
};

// The entry of a virtual function in its class's virtual table, 0 for the
// first, read from the pointer to member as the Itanium C++ ABI of g++ and
// clang lays it out: the virtual-table offset in bytes plus one. A virtual
// destructor takes two entries. -1 for a function that is not virtual.
// This sees the order of the declarations themselves, which calls by name
// cannot.
template <class F>
int virtualTableEntry(F member) {
  static_assert(sizeof(F) == 2 * sizeof(std::uintptr_t), "an Itanium pointer to member function");
  std::uintptr_t parts[2];
  std::memcpy(parts, &member, sizeof parts);
  if ((parts[0] & 1u) == 0) return -1;
  return static_cast<int>((parts[0] - 1) / sizeof(void*));
}

// The place of a virtual operation among the operations of its interface,
// 1 for the first after the destructor, which takes the table's first two
// entries (QRLFunctional declares it first). 0 for a function that is not
// virtual.
template <class F>
int operationSlot(F member) {
  const int entry = virtualTableEntry(member);
  return entry < 0 ? 0 : entry - 1;
}

// One operation of an interface: its place (operationSlot; -1 when the row
// does not give it) and a call by name through the interface.
template <class I>
struct Operation {
  template <class Call>
  Operation(Call c) : slot(-1), call(c) {}  // a bare call converts: no place given
  template <class Call>
  Operation(int place, Call c) : slot(place), call(c) {}
  int slot;
  std::function<int(I&)> call;
};

// One interface: its shape, and the checks that need an implementation.
struct InterfaceRow {
  const char* name;
  std::size_t stated;
  bool abstract;
  bool polymorphic;
  bool noData;  // the object is its virtual table pointer only
  bool publicVirtualDestructor;
  bool copyable;  // public copy constructor and assignment
  // Every operation through the interface: what each answered, and what
  // the implementation was asked.
  std::function<std::pair<std::vector<int>, std::vector<int> >()> callAll;
  std::size_t listed;  // operations in the row's list
  // The places of the listed operations; empty when the row gives none.
  std::vector<int> slots;
  // Assigns one implementation to another through the interface; true when
  // both keep their own state and calls still reach only the one called.
  std::function<bool()> assignmentKeepsBoth;
  // Deletes an implementation through the interface (the sanitizer build
  // would report a partial delete).
  std::function<void()> deleteThroughInterface;
};

template <class I, class Impl>
InterfaceRow row(const char* name, std::size_t stated,
                 const std::vector<Operation<I> >& operations) {
  InterfaceRow r;
  r.name = name;
  r.stated = stated;
  r.abstract = std::is_abstract<I>::value;
  r.polymorphic = std::is_polymorphic<I>::value && std::is_base_of<QRL::QRLFunctional, I>::value;
  r.noData = sizeof(I) == sizeof(void*);
  r.publicVirtualDestructor =
      std::has_virtual_destructor<I>::value && std::is_destructible<I>::value;
  r.copyable = std::is_copy_assignable<I>::value && std::is_copy_constructible<Impl>::value;
  r.listed = operations.size();
  for (const Operation<I>& operation : operations) {
    if (operation.slot >= 0) r.slots.push_back(operation.slot);
  }
  r.callAll = [operations] {
    Impl impl;
    I& service = impl;
    std::vector<int> answers;
    for (const auto& operation : operations) answers.push_back(operation.call(service));
    return std::make_pair(answers, impl.made());
  };
  r.assignmentKeepsBoth = [operations] {
    Impl a(1);
    Impl b(2);
    I& ra = a;
    I& rb = b;
    I& assigned = (ra = rb);
    static_cast<QRL::QRLFunctional&>(a) = static_cast<QRL::QRLFunctional&>(b);
    operations.front().call(ra);
    return &assigned == &ra && a.tag() == 1 && b.tag() == 2 && a.made() == std::vector<int>{1} &&
           b.made().empty();
  };
  r.deleteThroughInterface = [] {
    I* owned = new Impl();
    delete owned;
  };
  return r;
}

// Abstract, polymorphic under QRLFunctional, no data, a public virtual
// destructor, copyable; deleting through the interface is complete.
inline void expectInterfaceShape(const InterfaceRow& r) {
  SCOPED_TRACE(r.name);
  EXPECT_TRUE(r.abstract);
  EXPECT_TRUE(r.polymorphic);
  EXPECT_TRUE(r.noData);
  EXPECT_TRUE(r.publicVirtualDestructor);
  EXPECT_TRUE(r.copyable);
  r.deleteThroughInterface();
}

// The stated number of operations, each reaching its own implementation
// in list order; where the row gives places, the list order is the order
// of the declarations.
inline void expectOperationsInOrder(const InterfaceRow& r) {
  SCOPED_TRACE(r.name);
  ASSERT_EQ(r.listed, r.stated);
  std::vector<int> slots;
  for (std::size_t i = 1; i <= r.stated; ++i) slots.push_back(static_cast<int>(i));
  const auto calls = r.callAll();
  EXPECT_EQ(calls.first, slots) << "answers through the interface";
  EXPECT_EQ(calls.second, slots) << "calls that reached the implementation";
  if (!r.slots.empty()) {
    ASSERT_EQ(r.slots.size(), r.listed) << "a place for every operation or none";
    EXPECT_EQ(r.slots, slots) << "places in the virtual table";
  }
}

inline void expectAssignmentKeepsBoth(const InterfaceRow& r) {
  SCOPED_TRACE(r.name);
  EXPECT_TRUE(r.assignmentKeepsBoth());
}

}  // namespace qrltest
