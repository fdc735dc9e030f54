#version 110
// Tone shading, fragment stage: the surface colour is the texture of unit 0
// times the vertex colour, plus SurfaceColor; the vertex stage's lighting
// scales it and adds the highlights. A vertex alpha below one makes the
// surface glass: an ordered dither drops a share of its fragments (blending
// is off, so this is how what lies behind shows through) and the rest get a
// cool fresnel sheen. The sum then passes a tone curve, linear up to a knee
// and rolling off toward white above it, so bright highlights keep their
// shape and colour instead of clipping; last the haze of the distance.

uniform vec3 SurfaceColor;
uniform sampler2D surfaceTexture;

varying vec3 lightScale;
varying vec3 lightAdd;
varying float rim;
varying float haze;

// The colour of the evening air at the horizon.
const vec3 horizon = vec3(0.86, 0.58, 0.44);

// 2 × 2 ordered dither threshold of this pixel, in (0, 1).
float ditherThreshold()
{
    vec2 cell = mod(floor(gl_FragCoord.xy), 2.0);
    float rank = 2.0 * cell.x + 3.0 * cell.y - 4.0 * cell.x * cell.y;
    return (rank + 0.5) / 4.0;
}

// Each channel as it is up to 0.7, then 0.3 more at most, approached as
// t / (1 + t) approaches 1, with the slope it had at the knee.
vec3 toneCurve(vec3 c)
{
    vec3 over = max(c - 0.7, 0.0) / 0.3;
    return min(c, 0.7) + 0.3 * over / (1.0 + over);
}

void main()
{
    float alpha = gl_Color.a;
    if (alpha < 0.999 && alpha < ditherThreshold())
        discard;

    vec3 texel = texture2D(surfaceTexture, gl_TexCoord[0].st).rgb;
    vec3 surface = SurfaceColor + texel * gl_Color.rgb;
    vec3 colour = surface * lightScale + lightAdd;
    if (alpha < 0.999)
        colour = mix(colour, colour * 0.7 + vec3(0.25, 0.45, 0.6) * (0.3 + rim), 1.0 - alpha);

    gl_FragColor = vec4(mix(toneCurve(colour), horizon, haze), alpha);
}
