// One pass of a 3x3 Gaussian blur; the covered screen is passed through it once per frame for a few frames.
#ifdef GL_ES
precision mediump float;
#endif
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
uniform vec2 u_textureSize;
void main()
{
    vec2 texel = 1.0 / max(u_textureSize, vec2(1.0));
    vec4 sum = texture2D(u_texture, v_texCoord) * 4.0;
    sum += texture2D(u_texture, v_texCoord + vec2(texel.x, 0.0)) * 2.0;
    sum += texture2D(u_texture, v_texCoord - vec2(texel.x, 0.0)) * 2.0;
    sum += texture2D(u_texture, v_texCoord + vec2(0.0, texel.y)) * 2.0;
    sum += texture2D(u_texture, v_texCoord - vec2(0.0, texel.y)) * 2.0;
    sum += texture2D(u_texture, v_texCoord + texel);
    sum += texture2D(u_texture, v_texCoord - texel);
    sum += texture2D(u_texture, v_texCoord + vec2(texel.x, -texel.y));
    sum += texture2D(u_texture, v_texCoord + vec2(-texel.x, texel.y));
    gl_FragColor = v_color * (sum / 16.0);
}
