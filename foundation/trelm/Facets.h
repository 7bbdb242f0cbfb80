#pragma once

#include "foundation/trelm/Object.h"

namespace trelm
{
class TokenStream;

/** An object that writes itself as text and may read itself back from a token
    stream over the value scanner. */
class Serializable : public ObjectInterface
{
public:
    virtual juce::String toText() const = 0;

    /** True when the object was read; on false the stream is left as it was. */
    virtual bool parse (TokenStream& tokens) = 0;
};

// Facets that name a capability no object class of the system has yet; objects are
// only ever asked whether they have them.
class Comparable : public ObjectInterface {};
class Composite : public ObjectInterface {};
class Editable : public ObjectInterface {};
class Enumerable : public ObjectInterface {};
class Logic : public ObjectInterface {};
class Numeric : public ObjectInterface {};
class Presentable : public ObjectInterface {};
class PrettyPrintable : public ObjectInterface {};
class Classifiable : public ObjectInterface {};
class Searchable : public ObjectInterface {};
class Storable : public ObjectInterface {};
class Variable : public ObjectInterface {};
} // namespace trelm
