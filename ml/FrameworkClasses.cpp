#include "ml/ObjectFactory.h"

#include "ml/Events.h"
#include "ml/LayerExt.h"
#include "ml/MenuExt.h"
#include "ml/MenuItem.h"
#include "ml/NodeExt.h"
#include "ml/ScrollMenu.h"
#include "ml/SpriteExt.h"
#include "ml/Text.h"
#include "ml/mlSlider.h"

#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"

// The framework's node kinds and event types, under the keys that layout files use. The menu widgets join
// this list with their classes: "scrollmenu" (ScrollMenu), "menuitem" (mlMenuItem), "slider" (mlSlider).
void ml_bookFrameworkClasses(Factory& factory)
{
    factory.book<eng::Node>("node");
    factory.book<eng::Sprite>("sprite");
    factory.book<Text>("bmlabel");
    factory.book<Text>("label");
    factory.book<eng::Menu>("menu");
    factory.book<eng::Layer>("layer");
    factory.book<LayerExt>("layerext");
    factory.book<NodeExt_>("nodeext");
    factory.book<SpriteExt>("spriteext");
    factory.book<MenuExt>("menuext");
    factory.book<ScrollMenu>("scrollmenu");
    factory.book<mlMenuItem>("menuitem");
    factory.book<mlSlider>("slider");
    // Created without a sprite; the property "image" gives it one.
    factory.book_pointer<eng::ProgressTimer>("progresstimer");

    factory.book<EventAction>("action");
    factory.book<EventRunAction>("runaction");
    factory.book<EventRunEvent>("runevent");
    factory.book<EventStopAction>("stopaction");
    factory.book<EventStopAllAction>("stopallaction");
    factory.book<EventSetProperty>("setproperty");
    factory.book<EventPlaySound>("playsound");
    factory.book<EventCreateNode>("createnode");
}
