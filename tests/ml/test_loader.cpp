// The node loader: building trees from layouts, children, templates, macros, entities, paths and callbacks.

#include "test_loader_sandbox.h"

#include "ml/LayerExt.h"
#include "ml/NodeExt.h"
#include "ml/ObjectFactory.h"
#include "ml/ParamCollection.h"
#include "ml/SpriteExt.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/loadxml/xmlProperties.h"
#include "ml/macroses.h"

#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "engine/Scene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

namespace
{

using mltest::LoaderSandbox;
using mltest::Xml;

// A node extension that answers the callback descriptions listed in its "answers" attribute.
class AnsweringExt : public NodeExt_
{
public:
    // The factory function books this class through create(), and init() has to run on the
    // finished object before anyone uses it. The returned pointer is the only owner.
    static IntrusivePtr<AnsweringExt> create()
    {
        auto node = make_intrusive<AnsweringExt>();
        node->init();
        return node;
    }
    using NodeExt::setProperty;
    // Only "answers" is consumed here; false tells the caller that the property was not handled.
    // The value is a comma-separated list, so "shared,only_outer" adds two descriptions, and
    // repeated ones collapse in the set.
    bool setProperty(const std::string& name, const std::string& value) override
    {
        if (name != "answers") return false;
        for (const std::string& answer : split(value, ','))
            answers.insert(answer);
        return true;
    }
    // An empty callback means "not mine", which lets the search go on to another booked directory.
    // A known description gives a callback that logs the node's name with it, such as
    // "inner:shared", so a test can see which extension answered.
    MenuCallback get_callback_by_description(const std::string& description) override
    {
        if (!answers.count(description)) return MenuCallback();
        // Captures this without taking a count, so the extension must still be alive when the menu
        // item is activated.
        return [this, description](eng::Ref*) { calls().push_back(getName() + ":" + description); };
    }
    // Returning true marks the element as taken. Other names go on to NodeExt, which is what keeps
    // <paramcollection> working for this class.
    bool loadXmlEntity(const std::string& name, const pugi::xml_node& element) override
    {
        if (name == "custom_entity")
        {
            entities.push_back(element.attribute("value").as_string());
            return true;
        }
        return NodeExt::loadXmlEntity(name, element);
    }
    void onLoaded() override
    {
        ++loadedCount;
        NodeExt::onLoaded();
    }
    // One list shared by all instances, so that the order of calls across different nodes is kept.
    // It lives as long as the process, which is why SetUp clears it.
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> list;
        return list;
    }

    std::set<std::string> answers;
    std::vector<std::string> entities;
    // Raised by each onLoaded call, so a value of 2 would reveal a node that was notified twice.
    int loadedCount = 0;
};

// The factory is shared by the whole process while SetUp runs before each test, so a class is
// booked only if its key is still free.
void bookTestClasses()
{
    Factory* factory = Factory::shared();
    if (!factory->isBooked("test_answering_ext")) factory->book<AnsweringExt>("test_answering_ext");
    if (!factory->isBooked("test_menuitem")) factory->book<eng::MenuItemImage>("test_menuitem");
}

class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bookTestClasses();
        AnsweringExt::calls().clear();
    }

    // Members are built before SetUp and destroyed in reverse order after the test, so the trap
    // goes away before the sandbox does.
    LoaderSandbox sandbox;
    testsupport::AssertTrap trap;
};

// --- building
// -----------------------------------------------------------------------------------------------

TEST_F(LoaderTest, BuildsTheTreeOfNodeElementsOnly)
{
    IntrusivePtr<eng::Node> root = xmlLoader::load_node("loader/basic.xml");
    ASSERT_TRUE(root);
    EXPECT_NE(dynamic_cast<NodeExt_*>(root.ptr()), nullptr) << "type nodeext";
    EXPECT_EQ(root->getName(), "root");
    EXPECT_EQ(root->getPosition(), eng::Vec2(10, 20));

    ASSERT_EQ(root->getChildrenCount(), 2u) << "the <sprite> element inside <children> is ignored";
    EXPECT_EQ(root->getChildByName("not_a_node_element"), nullptr);

    eng::Node* a = root->getChildByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPosition(), eng::Vec2(512, 384)) << "frame:0.5x0.5 on 1024x768";
    EXPECT_EQ(a->getLocalZOrder(), 3) << "added with its own z";
    EXPECT_EQ(a->getTag(), 7);
    ASSERT_NE(a->getChildByName("b"), nullptr);
    EXPECT_EQ(a->getChildByName("b")->getParent(), a);

    eng::Node* c = root->getChildByName("c");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->getScaleX(), 2.f);
    EXPECT_FLOAT_EQ(c->getScaleY(), 3.f);
}

TEST_F(LoaderTest, MissingFilesBuildNothingSilentlyAndBrokenOnesAreNamedWithTheirLine)
{
    eng::LogCapture log;
    EXPECT_FALSE(xmlLoader::load_node("loader/no_such_file.xml"));
    EXPECT_TRUE(log.lines().empty()) << "a missing file is probed silently";
    const std::string broken = sandbox.write("broken.xml", "<a type=\"node\">\n  <children>\n");
    EXPECT_FALSE(xmlLoader::load_node(broken));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind(broken + ":2:13: error: not XML: ", 0), 0u) << log.lines()[0];
    log.clear();

    // An unknown type on the root element is logged and gives a null node; inside <children> the
    // same mistake is fatal, as a later test shows.
    Xml xml(R"(<n type="no_such_type"/>)");
    EXPECT_FALSE(xmlLoader::load_node(xml.root()));
    EXPECT_TRUE(log.contains("Class with key [no_such_type] not registred"));

    // Applying a missing file to a node leaves the node as it was.
    IntrusivePtr<eng::Node> node(eng::Node::create());
    node->setName("kept");
    xmlLoader::load(node.ptr(), "loader/no_such_file.xml");
    EXPECT_EQ(node->getName(), "kept");
}

TEST_F(LoaderTest, FilesAreParsedOnceAndEveryLoadGetsItsOwnCopy)
{
    const std::string file = sandbox.write(
        "cached/layout.xml", R"(<n type="node" name="first" tag="4"><children><node type="node" name="kid"/>)"
                             R"(</children></n>)");
    // The full path is needed because std::ofstream knows nothing of the engine's search paths,
    // while the loader is given the relative name.
    const std::string onDisk = (sandbox.scratch.path() / file).string();
    // Writes with the standard library rather than through FileUtils, so the engine gets no notice
    // that the file changed.
    auto rewrite = [&](const std::string& name)
    { std::ofstream(onDisk, std::ios::trunc) << "<n type=\"node\" name=\"" << name << "\"/>"; };
    // A failed load yields "(nothing)" instead of a null dereference, so it shows up as a plain
    // mismatch in the comparisons below.
    auto loadedName = [&]
    {
        IntrusivePtr<eng::Node> node = xmlLoader::load_node(file);
        return node ? node->getName() : std::string("(nothing)");
    };

    IntrusivePtr<eng::Node> first = xmlLoader::load_node(file);
    ASSERT_TRUE(first);
    // The load has left one parsed document behind, and the sandbox starts from an empty cache.
    EXPECT_EQ(xmlLoader::documentCacheSize(), 1u);
    // Changed behind the engine's back: the parsed document is used again, whole although the first load
    // removed the attributes it applied from its own copy.
    rewrite("second");
    IntrusivePtr<eng::Node> again = xmlLoader::load_node(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getName(), "first");
    EXPECT_EQ(again->getTag(), 4);
    EXPECT_NE(again->getChildByName("kid"), nullptr);

    // Each way of dropping the parsed files makes the next load read the disk.
    xmlLoader::purgeDocumentCache();
    EXPECT_EQ(xmlLoader::documentCacheSize(), 0u);
    EXPECT_EQ(loadedName(), "second");
    rewrite("third");
    // The previous load has cached "second" again, so reading "third" can only come from this
    // purge. The steps below rely on the same pattern: each load fills the cache that the next
    // step has to drop.
    eng::FileUtils::getInstance()->purgeCachedEntries();
    EXPECT_EQ(loadedName(), "third");
    // Here the write itself goes through the engine and must drop the cached document; no separate
    // purge is called.
    ASSERT_TRUE(eng::FileUtils::getInstance()->writeFileAtomically(
        onDisk, std::string(R"(<n type="node" name="fourth"/>)")));
    EXPECT_EQ(loadedName(), "fourth");
    rewrite("fifth");
    // The scratch directory has to stay in the new list, or the relative name would no longer be
    // found.
    eng::FileUtils::getInstance()->setSearchPaths({"", sandbox.scratch.dir()});
    EXPECT_EQ(loadedName(), "fifth");
}

TEST_F(LoaderTest, ADocumentThatDoesNotParseGivesTheParserTextEachTime)
{
    const std::string broken = sandbox.write("cached/broken.xml", "<a><b></a>");
    // The second round checks that a failed parse leaves nothing behind that would change the
    // answer, such as a cached empty document or a lost error text.
    for (int i = 0; i < 2; ++i)
    {
        pugi::xml_document doc;
        std::string full;
        std::string error;
        EXPECT_FALSE(xmlLoader::loadDocument(broken, doc, &full, &error));
        // The resolved path is reported even though parsing failed, so the caller can name the
        // file in its message.
        EXPECT_EQ(full, (sandbox.scratch.path() / broken).string());
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(doc.first_child()) << "nothing of a half-parsed file is handed out";
    }
    pugi::xml_document doc;
    // Filled beforehand so that the empty strings below prove loadDocument cleared them. An empty
    // path and error are how a caller tells a missing file from a broken one, where both are set.
    std::string full = "x";
    std::string error = "x";
    EXPECT_FALSE(xmlLoader::loadDocument("cached/missing.xml", doc, &full, &error));
    EXPECT_TRUE(full.empty());
    EXPECT_TRUE(error.empty());
}

TEST_F(LoaderTest, AnUnknownTypeInsideChildrenIsFatal)
{
    Xml xml(R"(<r type="node"><children><node type="no_such_type" name="x"/></children></r>)");
    eng::LogCapture log;
    // The fatal message alone does not say which element is at fault, so the log lines checked
    // below carry its name and type.
    EXPECT_FATAL(xmlLoader::load_node(xml.root()), "child");
    EXPECT_TRUE(log.contains("xmlLoader: getorbuild_node"));
    EXPECT_TRUE(log.contains("name: [x]"));
    EXPECT_TRUE(log.contains("type: [no_such_type]"));
}

TEST_F(LoaderTest, ExistingChildrenAreReconfiguredNotDuplicated)
{
    IntrusivePtr<NodeExt_> root = NodeExt_::create();
    eng::Node* a = eng::Node::create();
    a->setName("a");
    root->addChild(a);
    eng::Node* b = eng::Node::create();
    b->setName("b");
    a->addChild(b);

    root->load("loader/patch.xml");

    ASSERT_EQ(root->getChildrenCount(), 2u) << "only new_child is added";
    // Comparing pointers rather than names proves that the existing node was reconfigured and not
    // replaced by a new one of the same name.
    EXPECT_EQ(root->getChildByName("a"), a);
    EXPECT_EQ(a->getPosition(), eng::Vec2(5, 6));
    EXPECT_EQ(a->getChildrenCount(), 1u);
    // Checked through the raw pointer because the rename means that a lookup of a/b would no
    // longer find the node.
    EXPECT_EQ(b->getName(), "renamed_b") << "found by path a/b";
    EXPECT_FALSE(b->isVisible());
    EXPECT_NE(root->getChildByName("new_child"), nullptr);
}

TEST_F(LoaderTest, TemplatesSupplyTheNodeAndTheElementOverridesThem)
{
    macros::Temporal macro({{"loader_template", "loader/template_base.xml"}});
    IntrusivePtr<eng::Node> node = xmlLoader::load_node("loader/uses_template.xml");
    ASSERT_TRUE(node);

    auto* ext = dynamic_cast<NodeExt_*>(node.ptr());
    ASSERT_NE(ext, nullptr) << "the element's type overrides the template's";
    EXPECT_EQ(node->getName(), "derived") << "the element is applied over the template";
    EXPECT_EQ(node->getTag(), 2);
    EXPECT_EQ(node->getOpacity(), 100) << "what the element does not set comes from the template";
    EXPECT_NE(node->getChildByName("inner"), nullptr);
    EXPECT_NE(ext->getAction("hide"), nullptr);

    // A child built from a template through getorbuild_node.
    eng::Node* child = node->getChildByName("child_from_template");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getOpacity(), 100);
    EXPECT_EQ(child->getChildrenCount(), 1u) << "applied once, not twice";
}

TEST_F(LoaderTest, ATemplateOnAFoundChildIsAppliedOnce)
{
    IntrusivePtr<NodeExt_> root = NodeExt_::create();
    eng::Node* existing = eng::Node::create();
    existing->setName("existing");
    root->addChild(existing);

    // The element has no type because none is needed: its name matches a child already there, so
    // nothing is built and the template is applied to that child.
    Xml xml(R"(<r><children><node name="existing" template="loader/template_base.xml"/></children></r>)");
    root->load(xml.root());
    EXPECT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(existing->getChildrenCount(), 1u) << "the template's child is added once";
    EXPECT_EQ(existing->getOpacity(), 100) << "the template's properties are applied";
    EXPECT_EQ(existing->getName(), "existing") << "and the element's own after them";
}

TEST_F(LoaderTest, AnElementsOwnMacrosComeBeforeItsTemplate)
{
    // Macros are global and outlive a load. A value left by an earlier test would let the template
    // resolve even if the element's own macros were read too late.
    macros::erase("own_tpl");
    macros::erase("child_tpl");
    // Both elements define a macro and use it at once: own_tpl becomes loader/template_base.xml,
    // so template="##own_tpl##" names that file only if macroses is handled first. The inner
    // element repeats this for a child with no type of its own, which must get one from the
    // template.
    Xml xml(
        R"(<r type="nodeext" macroses="own_tpl:loader/template_base.xml" template="##own_tpl##" name="top">
                 <children>
                   <node macroses="child_tpl:loader/template_base.xml" template="##child_tpl##" name="kid"/>
                 </children>
               </r>)");
    IntrusivePtr<eng::Node> node = xmlLoader::load_node(xml.root());
    ASSERT_TRUE(node);
    EXPECT_NE(dynamic_cast<NodeExt_*>(node.ptr()), nullptr);
    EXPECT_EQ(node->getOpacity(), 100) << "the template named by the element's own macro";
    eng::Node* kid = node->getChildByName("kid");
    ASSERT_NE(kid, nullptr) << "a child's own macro names its template as well";
    EXPECT_EQ(kid->getOpacity(), 100);
    EXPECT_NE(kid->getChildByName("inner"), nullptr);
    macros::erase("own_tpl");
    macros::erase("child_tpl");
}

TEST_F(LoaderTest, TemplateCyclesStopWithALogLine)
{
    eng::LogCapture log;
    IntrusivePtr<eng::Node> node = xmlLoader::load_node("loader/cycle_a.xml");
    // At least one line is required rather than an exact number, and the returned node is not
    // examined: what matters is that the load comes to an end and says why.
    EXPECT_TRUE(log.count("nested deeper") >= 1u);

    IntrusivePtr<eng::Node> target(eng::Node::create());
    // Covers applying a cyclic file to an existing node, besides building from one. The log is not
    // cleared in between, so the count has to reach 2.
    xmlLoader::load(target.ptr(), "loader/cycle_b.xml");
    EXPECT_TRUE(log.count("nested deeper") >= 2u);
}

TEST_F(LoaderTest, MacrosFromAttributesAndElementsStayDefined)
{
    // Cleared first so that the values read after the load can only come from the layout.
    macros::erase("m_x");
    macros::erase("m_name");
    macros::erase("m_elem");
    IntrusivePtr<eng::Node> node = xmlLoader::load_node("loader/macros.xml");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getName(), "from_attribute")
        << "the attribute's macros are defined before the properties";
    EXPECT_FLOAT_EQ(node->getPositionX(), 11.f);
    eng::Node* child = node->getChildByName("child");
    ASSERT_NE(child, nullptr);
    EXPECT_FLOAT_EQ(child->getPositionY(), 22.f) << "the <macroses> element comes before <children>";

    // The load is over and the macros are still there, so a layout can leave definitions for those
    // loaded after it. They are stored as text, hence "11" and not a number.
    EXPECT_EQ(macros::get("m_x"), "11");
    EXPECT_EQ(macros::get("m_elem"), "22");
    // Nothing removes these at the end of a load, so the test does it to keep them from later
    // tests.
    macros::erase("m_x");
    macros::erase("m_name");
    macros::erase("m_elem");
}

TEST_F(LoaderTest, EntitiesGoToTheExtensionAndTheRestIsLoggedOnce)
{
    Xml xml(R"(<r type="test_answering_ext" name="ents">
                 <custom_entity value="one"/>
                 <paramcollection><p name="k" value="v"/></paramcollection>
                 <not_taken_entity_x/>
                 <not_taken_entity_x/>
               </r>)");
    eng::LogCapture log;
    // The pointer returned by load_node lives until the end of this statement, so node takes its
    // own count before that temporary gives up the last one.
    IntrusivePtr<AnsweringExt> node(dynamic_cast<AnsweringExt*>(xmlLoader::load_node(xml.root()).ptr()));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->entities, std::vector<std::string>{"one"});
    EXPECT_EQ(node->getParamCollection().get("k"), "v");
    // Both elements have the same path, made of the element names from the root down, and a path
    // is reported once however often it occurs.
    EXPECT_EQ(log.count("xml node will not reading. path=[r/not_taken_entity_x]"), 1u);

    // A plain node takes no entity at all.
    Xml plain(R"(<plain type="node"><paramcollection/></plain>)");
    // The built node is dropped at once; only the log line matters. The same <paramcollection> was
    // accepted above because that node was an extension.
    xmlLoader::load_node(plain.root());
    EXPECT_EQ(log.count("xml node will not reading. path=[plain/paramcollection]"), 1u);
}

TEST_F(LoaderTest, ActionsAndEventsNeedTheExtensionAndItemsAScrollMenu)
{
    // The first four cases use a plain node where an extension or a scroll menu is required. The
    // last two have the right node type but name an action or event that does not exist. The
    // message is the text expected in the fatal error.
    struct Case
    {
        const char* xml;
        const char* message;
    } cases[] = {
        {R"(<r type="node"><actions><a name="x" value="Hide[]"/></actions></r>)", "nodeext"},
        {R"(<r type="node"><events><e name="x"/></events></r>)", "nodeext"},
        {R"(<r type="node"><items/></r>)", "scrollmenu"},
        {R"(<r type="node"><children_nonscissor/></r>)", "scrollmenu"},
        {R"(<r type="nodeext"><actions><a name="x" value="NoSuchAction[1]"/></actions></r>)", "action"},
        {R"(<r type="nodeext"><events><e name="x"><no_such_event/></e></events></r>)", "event"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        Xml xml(c.xml);
        EXPECT_FATAL(xmlLoader::load_node(xml.root()), c.message);
    }
}

TEST_F(LoaderTest, OnLoadedRunsOnceAfterTheWholeTree)
{
    Xml xml(R"(<r type="test_answering_ext" name="top">
                 <children>
                   <node type="test_answering_ext" name="mid">
                     <children><node type="test_answering_ext" name="leaf"/></children>
                   </node>
                 </children>
               </r>)");
    // The tree is three levels deep so that repeated notification would show: if each level
    // notified everything below it, mid would reach 2 and leaf 3.
    IntrusivePtr<eng::Node> node = xmlLoader::load_node(xml.root());
    auto* top = dynamic_cast<AnsweringExt*>(node.ptr());
    ASSERT_NE(top, nullptr);
    auto* mid = dynamic_cast<AnsweringExt*>(top->getChildByName("mid"));
    auto* leaf = dynamic_cast<AnsweringExt*>(mid->getChildByName("leaf"));
    EXPECT_EQ(top->loadedCount, 1);
    EXPECT_EQ(mid->loadedCount, 1);
    EXPECT_EQ(leaf->loadedCount, 1);
}

TEST_F(LoaderTest, LoadsParamCollectionsByAttributeOrElement)
{
    macros::Temporal macro({{"pc_macro", "expanded"}});
    ParamCollection pc;
    xmlLoader::load_paramcollection(pc, "loader/paramcollection.xml");
    EXPECT_EQ(pc.get("by_attribute"), "2") << "a later entry replaces an earlier one";
    EXPECT_EQ(pc.get("by_element"), "text value");
    EXPECT_EQ(pc.get("macro"), "expanded");
    // Three keys remain, because the repeated by_attribute entry replaced its value and did not
    // add another.
    EXPECT_EQ(pc.size(), 3u);
}

// A stand-in menu item: takes the image and text properties itself, as the framework's item does.
class FakeItem : public NodeExt_
{
public:
    static IntrusivePtr<FakeItem> create()
    {
        auto node = make_intrusive<FakeItem>();
        node->init();
        return node;
    }
    using NodeExt::setProperty;
    // Accepts each id from kImageNormal to kFont, both included, and so depends on those ids
    // staying in one unbroken range. The value is thrown away. Other ids return false and are
    // still applied by the loader, as the tag of the "fresh" item shows.
    bool setProperty(int id, const std::string& value) override
    {
        return id >= xmlLoader::kImageNormal && id <= xmlLoader::kFont;
    }
};

// A stand-in scroll menu: a node named "scroll" whose items are its children, reached through the adapter.
class FakeScrollMenuAdapter : public xmlLoader::ScrollMenuAdapter
{
public:
    bool isScrollMenu(eng::Node* node) override { return node->getName() == "scroll"; }
    // A null result tells the loader that no such item exists, and it then calls push to make one.
    eng::Node* getItemByName(eng::Node* menu, const std::string& name) override
    {
        return menu->getChildByName(name);
    }
    // Records the five values joined with | so that one string comparison checks both their
    // content and their order.
    eng::Node* push(eng::Node* menu, const std::string& imageN, const std::string& imageS,
                    const std::string& imageD, const std::string& text, const std::string& font) override
    {
        pushed.push_back(imageN + "|" + imageS + "|" + imageD + "|" + text + "|" + font);
        IntrusivePtr<FakeItem> item = FakeItem::create();
        menu->addChild(item.ptr());
        // The local pointer gives up its count on return, so the menu is what keeps the new item
        // alive; the caller gets a borrowed pointer.
        return item.ptr();
    }
    void align(eng::Node* menu) override { ++aligned; }
    // Records the child and then adds it with its own z order, so the node also ends up in the
    // tree as it would with a real menu.
    void addChildNotScissor(eng::Node* menu, eng::Node* child) override
    {
        unclipped.push_back(child);
        menu->addChild(child, child->getLocalZOrder());
    }
    std::vector<std::string> pushed;
    // Borrowed pointers, valid only while the menu keeps these children.
    std::vector<eng::Node*> unclipped;
    int aligned = 0;
};

TEST_F(LoaderTest, ScrollMenuItemsAndUnclippedChildrenGoThroughTheAdapter)
{
    auto owned = std::make_unique<FakeScrollMenuAdapter>();
    // Taken before ownership moves to the loader. It must not be used once another adapter, or
    // null, has been set.
    FakeScrollMenuAdapter* adapter = owned.get();
    xmlLoader::setScrollMenuAdapter(std::move(owned));

    IntrusivePtr<eng::Node> menu(eng::Node::create());
    menu->setName("scroll");
    eng::Node* existing = eng::Node::create();
    existing->setName("existing");
    menu->addChild(existing);

    // The item's text is written as ##item_text##, so finding "Play" in the recorded string shows
    // that macros are expanded before push is called.
    macros::Temporal macro({{"item_text", "Play"}});
    Xml xml(R"(<m>
                 <items>
                   <item name="existing" pos="1x2"/>
                   <button name="fresh" imageN="n.png" imageS="s.png" imageD="d.png" text="##item_text##"
                           font="f.fnt" tag="4"/>
                 </items>
                 <children_nonscissor>
                   <node type="node" name="indicator" z="3"/>
                   <node name="existing" visible="no"/>
                 </children_nonscissor>
               </m>)");
    xmlLoader::load(menu.ptr(), xml.root());

    EXPECT_EQ(existing->getPosition(), eng::Vec2(1, 2)) << "an item of that name is reused";
    ASSERT_EQ(adapter->pushed.size(), 1u);
    EXPECT_EQ(adapter->pushed[0], "n.png|s.png|d.png|Play|f.fnt");
    ASSERT_NE(menu->getChildByName("fresh"), nullptr) << "the element is applied to the new item";
    EXPECT_EQ(menu->getChildByName("fresh")->getTag(), 4);
    EXPECT_EQ(adapter->aligned, 1) << "aligned once after all items";

    // Two nodes are listed but only "indicator" is new. "existing" is already a child of the menu,
    // so it just gets its properties and is not added again.
    ASSERT_EQ(adapter->unclipped.size(), 1u) << "the found node keeps its place";
    EXPECT_EQ(adapter->unclipped[0]->getName(), "indicator");
    EXPECT_FALSE(existing->isVisible());

    // The scroll-menu properties reach a registered handler, else need a scroll menu.
    EXPECT_FALSE(xmlLoader::setProperty(menu.ptr(), "cols", "2")) << "a scroll menu, but nobody handled it";
    // With no adapter no node counts as a scroll menu, so the call that merely returned false
    // above becomes fatal. This also keeps the fake from reaching later tests.
    xmlLoader::setScrollMenuAdapter(nullptr);
    EXPECT_FATAL(xmlLoader::setProperty(menu.ptr(), "cols", "2"), "scrollmenu");
}

// --- directory stack and callbacks
// ---------------------------------------------------------------------------

TEST_F(LoaderTest, CallbacksResolveNewestFirstThroughTheDirectoryStack)
{
    IntrusivePtr<eng::Node> outer = xmlLoader::load_node("loader/callbacks.xml");
    ASSERT_TRUE(outer);
    // Looks below the node named "inner" and gives null both for a missing path and for a node
    // that is not a menu item.
    auto item = [&](const char* name)
    { return dynamic_cast<eng::MenuItem*>(getNodeByPath(outer.ptr(), std::string("inner/") + name)); };
    ASSERT_NE(item("shared_item"), nullptr);

    item("shared_item")->activate();
    item("outer_item")->activate();
    // The part before each colon is the name of the extension that answered. "only_outer" is
    // unknown to the inner one, so the search goes on to the outer.
    EXPECT_EQ(AnsweringExt::calls(), (std::vector<std::string>{"inner:shared", "outer:only_outer"}))
        << "both extensions know 'shared'; the inner one was booked last";
    EXPECT_FALSE(item("nobody_item")->getCallback()) << "a description nobody knows leaves no callback";

    EXPECT_TRUE(xmlLoader::getDirectories().empty()) << "every booking is undone";
}

TEST_F(LoaderTest, TheDirectoryStackRetainsItsNodes)
{
    IntrusivePtr<NodeExt_> ext = NodeExt_::create();
    // Read rather than assumed, so the test depends only on the change made by booking and not on
    // how create() counts.
    const unsigned before = ext->getReferenceCount();
    xmlLoader::bookDirectory(ext.ptr());
    EXPECT_EQ(ext->getReferenceCount(), before + 1);
    EXPECT_EQ(xmlLoader::getDirectories().back(), ext.ptr());
    // The booked extension is a plain NodeExt_ that knows no descriptions, so the search runs
    // through the stack and comes back with an empty callback.
    EXPECT_FALSE(xmlLoader::resolveCallback("anything"));
    xmlLoader::unbookDirectory(ext.ptr());
    EXPECT_EQ(ext->getReferenceCount(), before);
    EXPECT_TRUE(xmlLoader::getDirectories().empty());
}

// --- node paths
// ---------------------------------------------------------------------------------------------

TEST_F(LoaderTest, NodePathsWalkNamesParentsAndTheScene)
{
    // The scene has to be running because a later check starts a "/" path from a node that has no
    // parent at all.
    eng::Scene* scene = sandbox.runScene();
    scene->setName("scene");
    eng::Node* a = eng::Node::create();
    a->setName("a");
    a->setTag(1);
    scene->addChild(a);
    eng::Node* b = eng::Node::create();
    b->setName("b");
    b->setTag(2);
    a->addChild(b);
    eng::Node* c = eng::Node::create();
    c->setName("c");
    c->setTag(3);
    a->addChild(c);

    // A leading "/" starts at the scene above the given node, so from b the path "/a/c" goes up to
    // the scene and down again to c. An empty path is the node itself. Going above the scene gives
    // null, and the steps after a failed one do not revive the search.
    struct Case
    {
        eng::Node* root;
        const char* path;
        eng::Node* expected;
    } cases[] = {
        {a, "b", b},
        {a, "./b", b},
        {b, "../c", c},
        {b, "..", a},
        {b, "/a/c", c},
        {b, "/", scene},
        {a, "", a},
        {a, "missing", nullptr},
        {a, "missing/b", nullptr},
        {scene, "..", nullptr},
        {scene, "../a", nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(getNodeByPath(k.root, k.path), k.expected);
    }

    // A node outside any scene starts a "/" path at the running scene.
    IntrusivePtr<eng::Node> loose(eng::Node::create());
    EXPECT_EQ(getNodeByPath(loose.ptr(), "/a/b"), b);

    // Tags are followed one level at a time: 1 leads from the scene to a, and 3 from a to c. No
    // child of a has tag 9, so the next path fails, and an empty list returns the start node.
    EXPECT_EQ(getNodeByTagsPath(scene, {1, 3}), c);
    EXPECT_EQ(getNodeByTagsPath(scene, {1, 9}), nullptr);
    EXPECT_EQ(getNodeByTagsPath(a, {}), a);
    // The full path begins with the scene's own name and ends with a slash, unlike the "/a/c" form
    // accepted by getNodeByPath, which leaves the scene out.
    EXPECT_EQ(getNodeFullPath(c), "scene/a/c/");
}

} // namespace
