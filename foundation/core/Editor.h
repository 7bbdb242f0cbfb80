#pragma once

#include "foundation/core/RefCounted.h"

namespace core
{
/** Base of an object that edits one subject and listens to it. `attach` binds it
    to a subject (unbinding the previous one first); `detach` attaches null.
    Base is `core::Empty` or a component class. */
template <typename Subject, typename Listener, typename Base>
class Editor : public Base, public Listener
{
public:
    using Base::Base;
    virtual void attach (const Ref<Subject>& subject) = 0;
    virtual void detach() { attach (Ref<Subject>()); }
};

/** The viewing counterpart of `core::Editor`. */
template <typename Subject, typename Listener, typename Base>
class Viewer : public Base, public Listener
{
public:
    using Base::Base;
    virtual void attach (const Ref<Subject>& subject) = 0;
    virtual void detach() { attach (Ref<Subject>()); }
};
} // namespace core
