target_link_libraries(collision_pass PRIVATE runner_engine)
# Box2D's dynamic tree is the anchor the collision tree is measured against;
# it is linked into this benchmark only, never into the engine.
find_package(box2d CONFIG REQUIRED)
target_link_libraries(collision_pass PRIVATE box2d::box2d)
