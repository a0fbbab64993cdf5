#include "Limits.h"
#include "VarJson.h"
#include "VarTable.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::string Text(const VarTable& vars, const PP_Var& var)
{
    std::string text;
    EXPECT_TRUE(VarToText(vars, var, &text));
    return text;
}

}  // namespace

// Containers hold a reference to each element: releasing the root frees the tree.
TEST(VarTable, ReleasingTheLastReferenceFreesTheTree)
{
    VarTable vars;
    const PP_Var dict = vars.MakeDictionary();
    const PP_Var inner = vars.MakeArray();
    const PP_Var text = vars.MakeString("abc");
    EXPECT_TRUE(vars.ArraySet(inner, 0, text));
    EXPECT_TRUE(vars.DictionarySet(dict, "list", inner));
    vars.Release(text);
    vars.Release(inner);
    EXPECT_EQ(vars.LiveObjects(), 3u);
    const PP_Var key = vars.MakeString("list");
    const PP_Var got = vars.DictionaryGet(dict, key);
    vars.Release(key);
    vars.Release(dict);
    EXPECT_EQ(vars.ArrayLength(got), 1u);
    EXPECT_EQ(vars.LiveObjects(), 2u);  // the array and its string, held by the Get reference
    vars.Release(got);
    EXPECT_EQ(vars.LiveObjects(), 0u);
}

TEST(VarTable, ReleasedOrMistypedVarsAreRejected)
{
    VarTable vars;
    const PP_Var text = vars.MakeString("x");
    const PP_Var dict = vars.MakeDictionary();
    PP_Var fakeArray = text;
    fakeArray.type = PP_VARTYPE_ARRAY;
    EXPECT_EQ(vars.ArrayLength(fakeArray), 0u);
    EXPECT_FALSE(vars.ArraySet(fakeArray, 0, MakeIntVar(1)));
    EXPECT_FALSE(vars.DictionarySet(dict, MakeIntVar(3), MakeIntVar(1)));  // keys are strings
    vars.Release(text);
    std::string posted;
    EXPECT_FALSE(VarToText(vars, text, &posted));  // a released string has no text to post
    uint32_t length = 7;
    EXPECT_EQ(vars.StringBytes(text, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(vars.DictionarySet(dict, "gone", text));  // a released value is not stored
    vars.Release(text);  // a second release changes nothing
    EXPECT_EQ(vars.LiveObjects(), 1u);
    vars.Release(dict);
}

// Keys keep the order they were first set in; replacing keeps the place.
TEST(VarTable, DictionaryKeepsInsertionOrder)
{
    VarTable vars;
    const PP_Var dict = vars.MakeDictionary();
    for (const char* key : {"zeta", "alpha", "mid"}) {
        vars.DictionarySet(dict, key, MakeIntVar(1));
    }
    vars.DictionarySet(dict, "alpha", MakeIntVar(2));
    const PP_Var mid = vars.MakeString("mid");
    vars.DictionaryDelete(dict, mid);
    EXPECT_FALSE(vars.DictionaryHasKey(dict, mid));
    vars.DictionarySet(dict, "end", MakeBoolVar(true));
    EXPECT_EQ(Text(vars, dict), R"({"zeta":1,"alpha":2,"end":true})");
    const PP_Var keys = vars.DictionaryKeys(dict);
    EXPECT_EQ(Text(vars, keys), R"(["zeta","alpha","end"])");
    vars.Release(keys);
    vars.Release(mid);
    vars.Release(dict);
    EXPECT_EQ(vars.LiveObjects(), 0u);
}

TEST(VarTable, ArraysGrowOnSetAndHaveALengthLimit)
{
    VarTable vars;
    const PP_Var array = vars.MakeArray();
    EXPECT_TRUE(vars.ArraySet(array, 2, MakeIntVar(5)));
    EXPECT_EQ(Text(vars, array), "[null,null,5]");
    EXPECT_TRUE(vars.ArraySetLength(array, 1));
    EXPECT_EQ(vars.ArrayLength(array), 1u);
    EXPECT_FALSE(vars.ArraySetLength(array, limits::kMaxArrayLength + 1));
    EXPECT_FALSE(vars.ArraySet(array, limits::kMaxArrayLength, MakeIntVar(1)));
    EXPECT_EQ(vars.ArrayGet(array, 9).type, PP_VARTYPE_UNDEFINED);
    vars.Release(array);
}

// A value that contains itself has no text (and posting it must not recurse forever).
TEST(VarTable, SelfContainingValueHasNoText)
{
    VarTable vars;
    const PP_Var array = vars.MakeArray();
    vars.ArraySet(array, 0, array);
    std::string text;
    EXPECT_FALSE(VarToText(vars, array, &text));
    vars.ArraySetLength(array, 0);  // breaks the cycle
    EXPECT_TRUE(VarToText(vars, array, &text));
    EXPECT_EQ(text, "[]");
    vars.Release(array);
    EXPECT_EQ(vars.LiveObjects(), 0u);
}

// Any thread may use the table; references from many threads balance out.
TEST(VarTable, ThreadsShareTheTable)
{
    VarTable vars;
    const PP_Var dict = vars.MakeDictionary();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&vars, dict, t] {
            for (int i = 0; i < 500; ++i) {
                const PP_Var s = vars.MakeString("v" + std::to_string(i));
                vars.DictionarySet(dict, "k" + std::to_string(t), s);
                vars.Release(s);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(vars.LiveObjects(), 5u);  // the dictionary and one string per key
    vars.Release(dict);
    EXPECT_EQ(vars.LiveObjects(), 0u);
}
