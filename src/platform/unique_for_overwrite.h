#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <version>

// std::make_unique_for_overwrite where the standard library lacks it: the
// libc++ of the page's toolchain (Emscripten 3.1.6, libc++ 13) has none.
// Everywhere else the library's own is used.
#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {

template <class T>
    requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite()
{
    return unique_ptr<T>(new T);
}

template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t nCount)
{
    return unique_ptr<T>(new remove_extent_t<T>[nCount]);
}

} // namespace std
#endif
